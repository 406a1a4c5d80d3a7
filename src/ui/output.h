// Shared printing for every command: tables, error lines, headings,
// success lines. Text that came from the shop goes through `safe` before it
// reaches a terminal, so it cannot carry control sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace tarvo::ui {

// A table cell: text, or a number (numbers right-align their column).
using Cell = std::variant<std::string, int64_t, double>;

// Tabs in cells become spaces to the next multiple of 8 columns within the
// cell's line, so they cannot break the alignment. A cell spans as many
// lines as it has, up to 10 (the tenth then says how many more there
// were), each cut to 160 columns, the last of them "…": one huge cell can
// only make its row so large.
std::string renderTable(const std::vector<std::string>& headers, const std::vector<std::vector<Cell>>& rows);

// Whether colour and style sequences are written. Decided once from the
// environment: the common opt-outs NO_COLOR (set, not empty) and TERM=dumb
// turn them off; otherwise they are written, terminal or not.
struct Style {
  bool color = true;

  static Style FromEnvironment();

  // `text` between the sequence `on` and the reset, or bare without colour.
  std::string paint(std::string_view on, std::string_view text) const;
  std::string errorLine(const Error& error) const;          // red "Error: ...", addresses masked
  std::string sectionLine(std::string_view title) const;    // empty line, bold cyan "=== title ==="
  std::string successLine(std::string_view message) const;  // green
  std::string heading(std::string_view text) const;         // bold cyan, no frame
};

// Where a command's output goes: standard output and error (or captured
// streams in tests), whether each is a terminal, and the style. Write
// errors are ignored: a closed pipe must not change what a command does.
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
  void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<Cell>>& rows);
  void PrintError(const Error& error);
  void PrintSection(std::string_view title);
  void PrintSuccess(std::string_view message);
  // Text for standard error, as it is (usage texts, warnings).
  void PrintToErr(std::string_view text);
  // Writes out what both streams hold, so that a prompt is on screen before
  // the program waits for its answer.
  void Flush();

 private:
  FILE* out_;
  FILE* err_;
  Style style_;
  bool out_tty_, err_tty_;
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
