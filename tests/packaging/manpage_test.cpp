// The manual pages: one for each runnable command of the tree and no other,
// each formatted by groff without a warning, and text that looks like roff
// printed as written.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli/manpage.h"
#include "cmd/context.h"
#include "cmd/manual.h"
#include "cmd/root.h"
#include "shell.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

void pageNames(const cli::Command& command, std::set<std::string>& out) {
  for (const auto& child : command.children()) {
    if (child->runnable()) {
      std::string name = child->path();
      std::replace(name.begin(), name.end(), ' ', '-');
      out.insert(name + ".1.gz");
    }
    pageNames(*child, out);
  }
}

std::set<std::string> builtPages() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(TARVO_MAN_DIR)) names.insert(entry.path().filename().string());
  return names;
}

// The page as groff sets it in plain text on lines long enough that no
// paragraph of the tests wraps; `source` is a shell command printing it.
std::string rendered(const std::string& source) {
  return shell(source + " | groff -man -Tutf8 -P-cbou -rLL=300n 2>/dev/null").out;
}

std::string groffWarnings(const std::string& source) { return shell(source + " | groff -ww -z -man 2>&1").out; }

std::string builtPage(const std::string& name) {
  return "zcat " + shellQuoted(std::string(TARVO_MAN_DIR) + "/" + name);
}

TEST(ManPages, OnePagePerRunnableCommandAndNoOther) {
  cmd::ReadOnlyTree tree;
  std::set<std::string> expected{"tarvo.1.gz"};
  pageNames(tree.root(), expected);
  // Alias groups and runnable groups are commands of their own; a group
  // that only holds commands is not.
  for (const char* name : {"tarvo-address-list.1.gz", "tarvo-categories.1.gz", "tarvo-categories-show.1.gz",
                           "tarvo-completion-zsh.1.gz", "tarvo-cart-add.1.gz"})
    EXPECT_TRUE(expected.count(name)) << name;
  EXPECT_FALSE(expected.count("tarvo-cart.1.gz"));
  EXPECT_EQ(builtPages(), expected);
}

// Every warning groff has: more than man asks it for.
TEST(ManPages, EveryPageFormatsWithoutWarnings) {
  std::set<std::string> pages = builtPages();
  ASSERT_GT(pages.size(), 50u);
  for (const std::string& page : pages) EXPECT_EQ(groffWarnings(builtPage(page)), "") << page;
}

TEST(ManPages, ProgramPageHasEverySectionInOrder) {
  std::string text = rendered(builtPage("tarvo.1.gz"));
  size_t at = 0;
  for (const char* heading : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nCOMMANDS\n", "\nOPTIONS\n",
                              "\nGLOBAL OPTIONS\n", "\nAT A TERMINAL\n", "\nEXIT STATUS\n", "\nDIAGNOSTICS\n",
                              "\nENVIRONMENT\n", "\nFILES\n", "\nTELEMETRY\n", "\nSEE ALSO\n"}) {
    size_t found = text.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading << " after offset " << at;
    if (found != std::string::npos) at = found;
  }
  for (const char* content : {"tarvo - Tarvo is a CLI client for Lumendra", "--version", "--dry-run",
                              "tarvo account address add", "~/.tarvo/config.lock", "~/.tarvo/telemetry-notice-shown",
                              "TARVO_TELEMETRY", "TARVO_PAGER", "130", "tarvo-cart-add(1)", "tarvo-config-set(1)"})
    EXPECT_NE(text.find(content), std::string::npos) << content;
}

TEST(ManPages, CommandPageShowsItsFlagsAliasesAndExamples) {
  std::string text = rendered(builtPage("tarvo-browse.1.gz"));
  for (const char* content : {"tarvo-browse - Browse products", "tarvo browse [flags]", "Also run as tarvo discover.",
                              "-p, --page int", "page number (default 1)", "--sort string", "(default \"popular\")",
                              "       tarvo browse --kat PNE --page 2 --json\n", "--no-telemetry", "tarvo(1)"})
    EXPECT_NE(text.find(content), std::string::npos) << content << "\n" << text;
  // Its own flags under OPTIONS, the root's under GLOBAL OPTIONS.
  size_t global = text.find("\nGLOBAL OPTIONS\n");
  ASSERT_NE(global, std::string::npos);
  EXPECT_LT(text.find("--per-page"), global);
  EXPECT_GT(text.find("--json"), global);
}

// Texts a command might carry that roff would otherwise take as requests,
// escapes, typographic dashes and quotes, or bytes of another encoding.
TEST(ManPages, RoffSyntaxInTextsIsPrintedAsWritten) {
  const std::vector<std::string> lines = {".TH injected 7",
                                          "'br not a request",
                                          "back\\slash \\fBstill plain\\fR \\e",
                                          "--dry-run -q 'quoted' `ticks`",
                                          "caf\u00e9 \u2713",
                                          "bad \xff byte",
                                          "\"double\" quotes"};
  std::string long_help;
  for (const auto& line : lines) long_help += line + "\n\n";
  bool flag = false;
  cli::Command root({.use = "tool",
                     .short_help = "a tool",
                     .long_help = long_help,
                     .example = "  .example --x=1\n  tool 'a-b' \\\n    | sed 's/-/_/'"});
  root.boolFlag(flag, "dash-flag", 'd', "help with \\ and .dot and 'quote'");
  root.addCommand({.use = "sub-command", .short_help = ".starts with a dot"}, [](const cli::Args&) { return ok(); });

  auto pages = cli::manPages(root, {.version = "1.2-3", .date = "2026-01-02", .title = "A \"quoted\" manual"});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].file_name, "tool-sub-command.1");
  // A bare "-" may be set as a hyphen, which a reader cannot paste back
  // into a command line.
  for (const auto& page : pages)
    for (size_t at = page.text.find('-'); at != std::string::npos; at = page.text.find('-', at + 1))
      EXPECT_EQ(page.text[at - 1], '\\') << page.file_name << ": "
                                         << page.text.substr(std::max<size_t>(at, 20) - 20, 40);
  std::string dir = (fs::temp_directory_path() / ("tarvo-manpage-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  for (const auto& page : pages) std::ofstream(dir + "/" + page.file_name) << page.text;

  for (const auto& page : pages) EXPECT_EQ(groffWarnings("cat " + shellQuoted(dir + "/" + page.file_name)), "");
  std::string text = rendered("cat " + shellQuoted(dir + "/tool.1"));
  std::vector<std::string> expected = lines;
  expected[5] = "bad ? byte";
  for (const char* more : {".example --x=1\n", "tool 'a-b' \\\n", "  | sed 's/-/_/'\n", "-d, --dash-flag",
                           "help with \\ and .dot and 'quote'", "1.2-3", "A \"quoted\" manual"})
    expected.push_back(more);
  for (const auto& line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(rendered("cat " + shellQuoted(dir + "/tool-sub-command.1")).find("tool-sub-command - .starts with a dot"),
            std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvo::testing
