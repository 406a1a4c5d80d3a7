// Manual pages (roff with the man macros) generated from the command tree:
// one for the program and one for each runnable command below it, with the
// texts, flags and examples that drive help, so the pages never drift.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace tarvo::cli {

// One term of a list section and what it means: an exit status, a variable,
// a file.
struct ManualEntry {
  std::string term;
  std::string text;
};

// A section of the program's page that no command's help holds. Texts here
// and in the tree are plain: a blank line starts a new paragraph, an
// indented line is shown as written (commands, examples).
struct ManualSection {
  std::string title;
  std::string text;  // shown before the entries
  std::vector<ManualEntry> entries;
};

// What the pages need beyond the tree.
struct Manual {
  std::string version;                  // shown in every page's footer
  std::string date;                     // of the release; may be empty
  std::string title;                    // the manual's name, in every page's header
  std::vector<ManualSection> sections;  // on the program's page, after its options
};

struct ManPage {
  std::string file_name;  // "tarvo.1", "tarvo-cart-add.1"
  std::string text;
};

// The program's page first, then a page for each runnable command below the
// root in the order help lists them; a page's name is the command path
// joined by "-". Pure: writes nothing.
std::vector<ManPage> manPages(const Command& root, const Manual& manual);

// One line of plain text as a roff text line: backslashes, hyphens, quotes
// and a leading control character escaped, and every character beyond
// ASCII written as its code point, so the page reads the same under any
// input encoding (a byte that is not UTF-8 becomes "?"). `text` holds no
// line break.
std::string roffLine(std::string_view text);

}  // namespace tarvo::cli
