// Output taller than the screen goes through a pager, as people at a
// terminal expect of long output: the pager they chose, or less.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo::ui {

struct Screen {
  size_t columns = 80;
  size_t rows = 24;
};

// The size of the terminal on `fd`; where it says none, COLUMNS and LINES,
// else 80 columns by 24 rows.
Screen screenOf(int fd);

// The screen rows `text` takes on a terminal `columns` wide: long lines
// wrap, colour and style sequences take no room.
size_t rowsTaken(std::string_view text, size_t columns);

// The pager the person chose: TARVO_PAGER when set (set empty: none), else
// PAGER when not empty, else `less -FRX` when less is on PATH; empty for
// none. A shell command line, the person's own setting.
std::string chosenPager();

// Runs `pager` through /bin/sh with `text` on its standard input and
// `out_fd` as its standard output, and waits for it to end. A pager quit
// before the end of the text is no error. False when it could not start,
// so that the caller writes the text itself.
bool showThroughPager(const std::string& pager, std::string_view text, int out_fd);

}  // namespace tarvo::ui
