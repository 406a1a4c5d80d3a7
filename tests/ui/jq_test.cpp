// The --jq filter on its own: results handed over one by one as the
// program yields them, jq's own words for each way a program ends early,
// and modules, looked for in no library directory.
#include "ui/jq.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace tarvo::ui {
namespace {

constexpr std::string_view kDocument = R"({"name":"drill","sizes":[1,2]})";

struct Filtered {
  std::string lines;  // what the filter handed over, one result a line
  Status status;
};

// Runs `program` on the document; the reader takes `wanted` results, then
// leaves.
Filtered filter(std::string_view program, size_t wanted = std::numeric_limits<size_t>::max()) {
  auto compiled = JqFilter::compile(program);
  if (!compiled) return {"", compiled.error()};
  Filtered filtered;
  size_t taken = 0;
  filtered.status = (*compiled)->run(kDocument, [&](std::string_view line) {
    filtered.lines += line;
    return ++taken < wanted;
  });
  return filtered;
}

// An endless program stops as soon as its reader leaves.
TEST(JqFilter, StopsWhenTheReaderLeaves) {
  Filtered endless = filter("range(1e18)", 3);
  EXPECT_EQ(endless.lines, "0\n1\n2\n");
  EXPECT_FALSE(endless.status);
}

TEST(JqFilter, ProgramsThatEndEarly) {
  struct Case {
    std::string program;
    std::string lines;
    std::string message;    // the error's text; empty: the run succeeds
    bool verbatim = false;  // shown as it is, not as an error line
  };
  const Case cases[] = {
      // The document is the program's only input.
      {"input", "", "jq: error: No more inputs"},
      {".name, [inputs]", "drill\n", "jq: error: No more inputs"},
      {"first(inputs)", "", "jq: error: No more inputs"},
      {"try input catch .", "No more inputs\n", ""},
      // halt_error's message as jq prints it: a string as it is, any other
      // value as JSON on a line of its own, null not at all.
      {".name, (\"stopped\\n\" | halt_error)", "drill\n", "stopped\n", true},
      {".sizes | halt_error(0)", "", "[1,2]\n", true},
      {"null | halt_error", "", "", true},
      {".name, halt, .sizes", "drill\n", ""},
      {"error(null)", "", "jq: error: null (not a string)"},
      {".name, error, .sizes", "drill\n", R"(jq: error: {"name":"drill","sizes":[1,2]})"},
      {".sizes[] | if . == 2 then error(null) else . end", "1\n", "jq: error: null (not a string)"},
      // The program's own definitions still come first, and its line
      // numbers are its own.
      {"def error(m): m; error(null), .name", "null\ndrill\n", ""},
      {".name,\n$__loc__.line", "drill\n2\n", ""},
      // A program opening with a directive runs too.
      {"module {\"version\": 1};\n.sizes[0]", "1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Filtered filtered = filter(c.program);
    EXPECT_EQ(filtered.lines, c.lines);
    ASSERT_EQ(filtered.status.has_value(), !c.message.empty() || c.verbatim);
    if (!filtered.status) continue;
    EXPECT_EQ(filtered.status->text(), c.message);
    EXPECT_EQ(filtered.status->kind(), ErrorKind::BadInput);
    EXPECT_EQ(filtered.status->isVerbatim(), c.verbatim);
  }
}

// No library directory is searched: a module that is not in the working
// directory is not found.
TEST(JqFilter, ModulesAreNotFound) {
  for (const char* program : {"import \"shop\" as s; .", "include \"shop\"; .", "import \"shop\" as $s; $s"}) {
    SCOPED_TRACE(program);
    auto compiled = JqFilter::compile(program);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error().kind(), ErrorKind::Usage);
    EXPECT_EQ(compiled.error().text().rfind("invalid --jq expression: jq: error: module not found: shop", 0), 0u)
        << compiled.error().text();
  }
}

}  // namespace
}  // namespace tarvo::ui
