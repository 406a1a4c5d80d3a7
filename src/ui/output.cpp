#include "ui/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

#include <utf8proc.h>

#include "common/strings.h"
#include "common/utf8.h"
#include "json/writer.h"
#include "ui/pager.h"

namespace tarvo::ui {

namespace {

void write(FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// C0 but line feed and tab, DEL, C1, and the bidirectional embedding,
// override and isolate controls, which can make shop text read backwards.
bool isControl(char32_t cp) {
  return (cp < 0x20 && cp != '\n' && cp != '\t') || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Calls `visit(end, width)` after each grapheme cluster of `text`, with the
// byte offset where the cluster ends and the display columns up to there
// (wide characters count two, combining marks none, an emoji sequence as
// one cluster); stops early when `visit` returns false.
template <class Visit>
void forEachCluster(std::string_view text, Visit visit) {
  size_t width = 0;          // columns of the clusters before the current one
  size_t cluster_width = 0;  // columns of the current one
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = static_cast<unsigned char>(text[i]);
    size_t len = utf8::decode(text.substr(i), cp);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    auto code = static_cast<utf8proc_int32_t>(cp);
    bool breaks = previous < 0 || utf8proc_grapheme_break_stateful(previous, code, &state);
    if (breaks) {
      if (previous >= 0 && !visit(i, width + cluster_width)) return;
      width += cluster_width;
      cluster_width = std::max(0, utf8proc_charwidth(code));
    } else if (cluster_width == 0) {
      cluster_width = std::max(0, utf8proc_charwidth(code));
    }
    previous = code;
    i += len;
  }
  if (previous >= 0) visit(text.size(), width + cluster_width);
}

// A tab measures as no column but moves the terminal's cursor: each becomes
// spaces up to the next multiple of kTabStop columns, counted from the start
// of the cell's line, so the cell is as wide as it is measured.
constexpr size_t kTabStop = 8;

std::string expandTabs(const std::string& line) {
  if (line.find('\t') == std::string::npos) return line;
  std::string out;
  size_t column = 0;   // display columns of `out`
  size_t segment = 0;  // where the text since the last tab starts
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', segment)) {
    std::string_view piece(line.data() + segment, tab - segment);
    out += piece;
    column += displayWidth(piece);
    size_t spaces = kTabStop - column % kTabStop;
    out.append(spaces, ' ');
    column += spaces;
    segment = tab + 1;
  }
  return out.append(line, segment);
}

// Every line of every row pads every column to its width, so one very tall
// cell beside one very wide one would print their product. A cell shows at
// most kMaxCellLines lines of at most kMaxCellColumns columns each: a row
// stays within a fixed size, whatever the shop sends.
constexpr size_t kMaxCellLines = 10;
constexpr size_t kMaxCellColumns = 160;

// The first kMaxCellLines lines of `text`; when it has more, the last of
// them says how many were left out.
std::vector<std::string> firstLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end != std::string_view::npos && lines.size() + 1 == kMaxCellLines) {
      auto left = std::count(text.begin() + static_cast<long>(start), text.end(), '\n') + 1;
      lines.push_back("… " + std::to_string(left) + " more lines");
      return lines;
    }
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The lines a cell shows: text made terminal-safe, its tabs expanded and
// its size bounded; a number alone.
std::vector<std::string> cellLines(const Cell& cell) {
  if (auto* whole = std::get_if<int64_t>(&cell)) return {std::to_string(*whole)};
  if (auto* number = std::get_if<double>(&cell)) return {json::formatNumber(*number)};
  std::vector<std::string> lines = firstLines(safe(std::get<std::string>(cell)));
  for (std::string& line : lines) line = cutToColumns(expandTabs(line), kMaxCellColumns);
  return lines;
}

std::string pad(const std::string& text, size_t width, bool right_align) {
  size_t used = displayWidth(text);
  std::string fill(width > used ? width - used : 0, ' ');
  return right_align ? fill + text : text + fill;
}

struct Column {
  size_t width = 0;
  bool numeric = true;
  bool shrinks = false;
  size_t narrowest = 0;  // the width a shrinking column keeps at least
};

// A row as the lines of each of its cells.
using RowLines = std::vector<std::vector<std::string>>;

std::vector<Column> measure(const std::vector<RowLines>& table, const std::vector<std::vector<Cell>>& rows,
                            size_t count) {
  std::vector<Column> columns(count);
  for (const auto& row : rows)
    for (size_t i = 0; i < count; ++i)
      if (i >= row.size() || std::holds_alternative<std::string>(row[i])) columns[i].numeric = false;
  for (const RowLines& cells : table)
    for (size_t i = 0; i < count && i < cells.size(); ++i)
      for (const auto& line : cells[i]) columns[i].width = std::max(columns[i].width, displayWidth(line));
  return columns;
}

// The columns a line of the table takes: each column's width, a blank on
// either side and the rule after it, and the rule before the first.
size_t tableWidth(const std::vector<Column>& columns) {
  size_t total = 1;
  for (const Column& c : columns) total += c.width + 3;
  return total;
}

// A shrinking column keeps its heading whole, and a few columns of text
// beside it: "Pomp…" still says something, "P…" nothing.
constexpr size_t kNarrowestShrunk = 6;

// Narrows the shrinking columns, always the widest of them by one column,
// until the table fits in `width` or none can give more; whether any did.
bool fitColumns(const std::vector<Header>& headers, const RowLines& heading, std::vector<Column>& columns,
                size_t width) {
  size_t total = tableWidth(columns);
  if (total <= width) return false;
  for (size_t i = 0; i < columns.size(); ++i) {
    columns[i].shrinks = headers[i].shrinks;
    columns[i].narrowest = std::max(kNarrowestShrunk, displayWidth(heading[i].front()));
  }
  bool narrowed = false;
  for (; total > width; --total) {
    Column* widest = nullptr;
    for (Column& c : columns)
      if (c.shrinks && c.width > c.narrowest && (widest == nullptr || c.width > widest->width)) widest = &c;
    if (widest == nullptr) break;
    --widest->width;
    narrowed = true;
  }
  return narrowed;
}

// Every line of a narrowed column cut to its width.
void cutCells(std::vector<RowLines>& table, const std::vector<Column>& columns) {
  for (RowLines& cells : table)
    for (size_t i = 0; i < cells.size() && i < columns.size(); ++i)
      if (columns[i].shrinks)
        for (std::string& line : cells[i]) line = cutToColumns(line, columns[i].width);
}

std::string border(const std::vector<Column>& columns) {
  std::string line = "+";
  for (const auto& c : columns) line += std::string(c.width + 2, '-') + "+";
  return line + "\n";
}

std::string contentLines(const RowLines& cells, const std::vector<Column>& columns) {
  size_t height = 1;
  for (const auto& lines : cells) height = std::max(height, lines.size());
  std::string out;
  for (size_t line = 0; line < height; ++line) {
    out += "|";
    for (size_t i = 0; i < columns.size(); ++i) {
      bool shown = i < cells.size() && line < cells[i].size();
      out += " " + pad(shown ? cells[i][line] : "", columns[i].width, columns[i].numeric) + " |";
    }
    out += "\n";
  }
  return out;
}

}  // namespace

std::string renderTable(const std::vector<Header>& headers, const std::vector<std::vector<Cell>>& rows, size_t width) {
  std::vector<RowLines> table;
  RowLines header_lines;
  for (const auto& h : headers) header_lines.push_back(cellLines(strings::toUpper(h.title)));
  table.push_back(std::move(header_lines));
  for (const auto& row : rows) {
    RowLines cells;
    for (const auto& cell : row) cells.push_back(cellLines(cell));
    table.push_back(std::move(cells));
  }
  auto columns = measure(table, rows, headers.size());
  if (rows.empty())
    for (auto& c : columns) c.numeric = false;
  if (width > 0 && fitColumns(headers, table[0], columns, width)) cutCells(table, columns);
  std::string out = border(columns) + contentLines(table[0], columns) + border(columns);
  for (size_t r = 1; r < table.size(); ++r) out += contentLines(table[r], columns);
  return out + border(columns);
}

Style Style::FromEnvironment() {
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  bool opted_out = (no_color != nullptr && *no_color != '\0') || (term != nullptr && std::strcmp(term, "dumb") == 0);
  return Style{.color = !opted_out};
}

std::string Style::paint(std::string_view on, std::string_view text) const {
  if (!color) return std::string(text);
  std::string out;
  out.reserve(on.size() + text.size() + 4);
  return out.append(on).append(text).append("\33[0m");
}

std::string Style::errorLine(const Error& error) const {
  return paint("\33[31m", "Error: " + safe(sanitizeErrorMessage(error.text()))) + "\n";
}

std::string Style::sectionLine(std::string_view title) const {
  return "\n" + paint("\33[1;36m", "=== " + safe(title) + " ===") + "\n";
}

std::string Style::successLine(std::string_view message) const { return paint("\33[32m", safe(message)) + "\n"; }

std::string Style::heading(std::string_view text) const { return paint("\33[1;36m", safe(text)); }

Printer::Printer(FILE* out, FILE* err, Style style)
    : out_(out),
      err_(err),
      style_(style),
      out_tty_(::isatty(::fileno(out)) == 1),
      err_tty_(::isatty(::fileno(err)) == 1) {
  if (out_tty_ && style_.width == 0) style_.width = screenOf(::fileno(out_)).columns;
}

size_t Printer::errColumns() const {
  winsize size{};
  return err_tty_ && ::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void Printer::Print(std::string_view text) {
  std::lock_guard lock(mu_);
  if (!pager_.empty()) {
    held_.append(text);
    return;
  }
  write(out_, text);
  noteOutFailure();
}

void Printer::PrintToErr(std::string_view text) {
  std::lock_guard lock(mu_);
  releaseHeld();
  write(err_, text);
}

void Printer::Flush() {
  std::lock_guard lock(mu_);
  releaseHeld();
  std::fflush(out_);
  noteOutFailure();
  std::fflush(err_);
}

int Printer::flushOut() {
  std::fflush(out_);
  noteOutFailure();
  return out_errno_.load();
}

// Right after the write that failed, errno still says why; the stream's
// error flag stays set, so only the first failure is kept.
void Printer::noteOutFailure() {
  if (!std::ferror(out_)) return;
  int expected = 0;
  out_errno_.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
}

void Printer::releaseHeld() {
  // Nothing held yet: a spinner drawn while the answer is awaited leaves
  // the paging on.
  if (held_.empty()) return;
  write(out_, held_);
  noteOutFailure();
  held_.clear();
  pager_.clear();
}

void Printer::pageWhenTall(std::string pager) {
  std::lock_guard lock(mu_);
  pager_ = std::move(pager);
}

void Printer::endPaging() {
  std::string text, pager;
  {
    std::lock_guard lock(mu_);
    text.swap(held_);
    pager.swap(pager_);
  }
  if (text.empty()) return;
  std::fflush(out_);
  std::fflush(err_);
  Screen screen = screenOf(::fileno(out_));
  if (!pager.empty() && rowsTaken(text, screen.columns) >= screen.rows && showThroughPager(pager, text, ::fileno(out_)))
    return;
  write(out_, text);
  noteOutFailure();
}

void Printer::PrintError(const Error& error) {
  if (!error.isVerbatim())
    PrintToErr(style_.errorLine(error));
  else  // the words may quote shop text: a terminal gets them made safe
    PrintToErr(err_tty_ ? safe(error.text()) : error.text());
}

void Printer::PrintSection(std::string_view title) { Print(style_.sectionLine(title)); }

void Printer::PrintSuccess(std::string_view message) { Print(style_.successLine(message)); }

std::string sanitizeErrorMessage(std::string_view text) {
  // A hand-written scan: error texts can carry a whole HTML page from the
  // shop, and a backtracking regex recurses once per character matched.
  auto stops = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"'; };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t scheme_end = 0;
    if (text.compare(i, 7, "http://") == 0)
      scheme_end = i + 7;
    else if (text.compare(i, 8, "https://") == 0)
      scheme_end = i + 8;
    size_t end = scheme_end;
    while (end != 0 && end < text.size() && !stops(text[end])) ++end;
    if (end > scheme_end) {
      out += "[redacted-url]";
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string safe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    char32_t cp = c;
    size_t len = c < 0x80 ? 1 : utf8::decode(text.substr(i), cp);
    if (len == 0) {  // a stray byte: in 8-bit terminals 0x9b alone starts a sequence
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
      ++i;
      continue;
    }
    if (!isControl(cp)) {
      out.append(text.substr(i, len));
    } else if (cp < 0x80) {
      out += std::string("\\x") + kHex[cp >> 4] + kHex[cp & 0xF];
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    }
    i += len;
  }
  return out;
}

std::string cutToColumns(const std::string& line, size_t columns) {
  // No UTF-8 character is wider in columns than in bytes, so a short line
  // needs no measuring: the common cell is answered without a second pass.
  if (line.size() <= columns || displayWidth(line) <= columns) return line;
  size_t kept = 0;
  forEachCluster(line, [&](size_t end, size_t width) {
    if (width + 1 > columns) return false;
    kept = end;
    return true;
  });
  return line.substr(0, kept) + "…";
}

size_t displayWidth(std::string_view text) {
  size_t columns = 0;
  forEachCluster(text, [&columns](size_t, size_t width) {
    columns = width;
    return true;
  });
  return columns;
}

}  // namespace tarvo::ui
