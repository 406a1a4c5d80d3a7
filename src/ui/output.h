// Shared printing for every command: tables, error lines, headings,
// success lines. Text that came from the shop goes through `safe` before it
// reaches a terminal, so it cannot carry control sequences.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace tarvo::ui {

// A table cell: text, or a number (numbers right-align their column).
using Cell = std::variant<std::string, int64_t, double>;

// A table column as the table's definition declares it: its heading, and
// whether its cells are free text (names, descriptions) that may be
// shortened to fit a terminal. Identifiers, prices and statuses never are.
struct Header {
  Header(const char* title) : title(title) {}             // NOLINT: implicit on purpose, a plain heading
  Header(std::string title) : title(std::move(title)) {}  // NOLINT: as above
  Header(std::string title, bool shrinks) : title(std::move(title)), shrinks(shrinks) {}

  std::string title;
  bool shrinks = false;
};

// A column of free text, which a narrow terminal may shorten.
inline Header shrinking(std::string title) { return {std::move(title), true}; }

// Tabs in cells become spaces to the next multiple of 8 columns within the
// cell's line, so they cannot break the alignment. A cell spans as many
// lines as it has, up to 10 (the tenth then says how many more there
// were), each cut to 160 columns, the last of them "…": one huge cell can
// only make its row so large. With a `width` (a terminal's columns; 0 for
// none), a table wider than that is narrowed: the widest shrinking columns
// first, their lines cut with "…", never below their heading or 6 columns;
// a table that still does not fit is left that wide.
std::string renderTable(const std::vector<Header>& headers, const std::vector<std::vector<Cell>>& rows,
                        size_t width = 0);

// Whether colour and style sequences are written. Decided once from the
// environment: the common opt-outs NO_COLOR (set, not empty) and TERM=dumb
// turn them off; otherwise they are written, terminal or not.
struct Style {
  bool color = true;
  // The columns tables must fit in: the terminal's width when standard
  // output is one, 0 (any width) when it is a pipe or a file.
  size_t width = 0;

  static Style FromEnvironment();

  // `text` between the sequence `on` and the reset, or bare without colour.
  std::string paint(std::string_view on, std::string_view text) const;
  std::string errorLine(const Error& error) const;          // red "Error: ...", addresses masked
  std::string sectionLine(std::string_view title) const;    // empty line, bold cyan "=== title ==="
  std::string successLine(std::string_view message) const;  // green
  std::string heading(std::string_view text) const;         // bold cyan, no frame
};

// Where a command's output goes: standard output and error (or captured
// streams in tests), whether each is a terminal, and the style, whose width
// tables are fitted to (standard output's, when a terminal). A failed write does
// not stop a command: the printer keeps why standard output failed, for a
// long output to stop early and for the runner to end the run on. Errors
// writing standard error are ignored: there is nowhere left to tell them.
class Printer {
 public:
  Printer(FILE* out, FILE* err, Style style);

  const Style& style() const { return style_; }
  bool outIsTerminal() const { return out_tty_; }
  bool errIsTerminal() const { return err_tty_; }
  // Columns of the terminal standard error is on, as it is now; 0 when it
  // is no terminal or does not say.
  size_t errColumns() const;

  void Print(std::string_view text);
  // The red error line, or a verbatim error's text as it is.
  void PrintError(const Error& error);
  void PrintSection(std::string_view title);
  void PrintSuccess(std::string_view message);
  // Text for standard error, as it is (usage texts, warnings).
  void PrintToErr(std::string_view text);
  // Writes out what both streams hold, so that a prompt is on screen before
  // the program waits for its answer; text held for the pager is written
  // out too, and the paging ends.
  void Flush();

  // Whether a write to standard output has failed (a full disk, a reader
  // that left).
  bool outFailed() const { return out_errno_.load() != 0; }
  // Writes out what standard output still holds; then the errno of the
  // first write to it that failed, 0 when everything arrived.
  int flushOut();

  // From now on standard output is held until endPaging(), which shows it
  // through `pager` (a shell command) when it is taller than the screen.
  // Anything that must appear in order with it (a prompt, a line on
  // standard error) writes what is held first and ends the paging.
  void pageWhenTall(std::string pager);
  // Writes what is held: through the pager when it is taller than the
  // screen, directly otherwise; waits for the pager to end.
  void endPaging();

 private:
  void noteOutFailure();
  // Writes what is held and stops holding. Called with mu_ held.
  void releaseHeld();

  FILE* out_;
  FILE* err_;
  Style style_;
  bool out_tty_, err_tty_;
  std::atomic<int> out_errno_{0};  // commands may print from more than one thread
  // The spinner writes from its own thread; the held text is guarded.
  std::mutex mu_;
  std::string pager_;  // empty: output is not held
  std::string held_;
};

std::string sanitizeErrorMessage(std::string_view text);

// `text` with control characters (C0 but line feed and tab, DEL, C1, the
// bidirectional embedding, override and isolate controls U+202A-U+202E and
// U+2066-U+2069) and malformed UTF-8 bytes replaced by visible \xNN /
// \uNNNN forms.
std::string safe(std::string_view text);

// Display columns of `text`: wide characters count two, combining marks
// none, emoji sequences as one cluster.
size_t displayWidth(std::string_view text);

// `line` cut to at most `columns` (at least 1) display columns, the last of
// them "…" when anything was cut; never inside a character or a cluster.
std::string cutToColumns(const std::string& line, size_t columns);

}  // namespace tarvo::ui
