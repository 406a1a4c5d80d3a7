// Shop text on its way to the terminal: the sanitiser and the table
// printer. Checked: no control character survives `safe`, and every line of
// a table is exactly as wide as its border.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/output.h"

namespace {

void checkSafe(const std::string& shown) {
  for (unsigned char c : shown)
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) std::abort();
}

// Cells are the input split at 0x1f, rows at 0x1e; three columns.
std::vector<std::vector<tarvo::ui::Cell>> rowsOf(std::string_view text) {
  std::vector<std::vector<tarvo::ui::Cell>> rows(1);
  std::string cell;
  for (char c : text) {
    if (c == '\x1f' || c == '\x1e') {
      rows.back().push_back(cell);
      cell.clear();
      if (c == '\x1e' || rows.back().size() == 3) rows.emplace_back();
    } else {
      cell += c;
    }
  }
  rows.back().push_back(cell);
  return rows;
}

void checkTable(const std::string& table) {
  size_t width = std::string::npos;
  size_t start = 0;
  for (size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
    size_t line = tarvo::ui::displayWidth(std::string_view(table).substr(start, end - start));
    if (width == std::string::npos) width = line;
    if (line != width) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkSafe(tarvo::ui::safe(text));
  checkTable(tarvo::ui::renderTable({"Kode", "Nama", "Harga"}, rowsOf(text)));
  return 0;
}
