// Shared printing for every command: tables, error lines, headings,
// success lines. Text that came from the shop goes through `safe` before it
// reaches a terminal, so it cannot carry control sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace tarvo::ui {

// A table cell: text, or a number (numbers right-align their column).
using Cell = std::variant<std::string, int64_t, double>;

// Tabs in cells become spaces to the next multiple of 8 columns within the
// cell's line, so they cannot break the alignment.
void PrintTable(const std::vector<std::string>& headers, const std::vector<std::vector<Cell>>& rows);
std::string renderTable(const std::vector<std::string>& headers, const std::vector<std::vector<Cell>>& rows);

// The red "Error: ..." line on standard error, web addresses masked.
void PrintError(const Error& error);
void PrintSection(std::string_view title);
void PrintSuccess(std::string_view message);

// Whether PrintError has reported a failure in this process.
bool failureReported();

std::string sanitizeErrorMessage(std::string_view text);

// `text` with control characters (C0 but line feed and tab, DEL, C1, the
// bidirectional embedding, override and isolate controls U+202A-U+202E and
// U+2066-U+2069) and malformed UTF-8 bytes replaced by visible \xNN /
// \uNNNN forms.
std::string safe(std::string_view text);

// Display columns of `text`: wide characters count two, combining marks
// none, emoji sequences as one cluster.
size_t displayWidth(std::string_view text);

// Writes to standard output, ignoring write errors.
void print(std::string_view text);

}  // namespace tarvo::ui
