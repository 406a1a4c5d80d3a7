// Every command a person can run shows how to run it: an Examples section
// whose lines each begin with the command's own path, so an example cannot
// outlive a renamed or moved command.
#include <gtest/gtest.h>

#include <functional>

#include "cmd/root.h"
#include "common/strings.h"

namespace tarvo::testing {
namespace {

void eachCommand(const cli::Command& command, const std::function<void(const cli::Command&)>& visit) {
  visit(command);
  for (const auto& child : command.children()) eachCommand(*child, visit);
}

TEST(Examples, EveryRunnableCommandHasExamplesOfItself) {
  cmd::ReadOnlyTree tree;
  size_t runnable = 0;
  eachCommand(tree.root(), [&](const cli::Command& command) {
    if (!command.runnable()) return;
    ++runnable;
    const std::string path = command.path();
    SCOPED_TRACE(path);
    const std::string& example = command.spec().example;
    ASSERT_FALSE(example.empty()) << "no example";
    EXPECT_NE(command.helpText().find("\nExamples:\n" + example + "\n"), std::string::npos);
    for (const std::string& line : strings::splitLines(example)) {
      const std::string words = line.starts_with("  ") ? line.substr(2) : line;
      EXPECT_TRUE(line.starts_with("  ")) << "not indented: " << line;
      EXPECT_TRUE(words == path || words.starts_with(path + " ")) << line;
    }
  });
  EXPECT_GT(runnable, 1u) << "the walk reached no command";
}

}  // namespace
}  // namespace tarvo::testing
