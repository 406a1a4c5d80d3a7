// The command-line parser on the program's own command tree: the input is
// the words of a command line, separated by NUL bytes. A parse either
// chooses a command of the tree (to run with words its argument rule
// accepts, or to show its help or version) or refuses the line with a
// Usage error that says why and what to read next.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/root.h"

namespace {

std::vector<std::string> wordsOf(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  return words;
}

bool inTree(const tarvo::cli::Command& root, const tarvo::cli::Command* command) {
  while (command != nullptr && command != &root) command = command->parent();
  return command == &root;
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarvo::cli::Invocation;
  // A tree of its own for each line: parsing fills the flags it binds.
  tarvo::cmd::ReadOnlyTree tree;
  auto parsed = tarvo::cli::parse(tree.root(), wordsOf(data, size));
  if (!parsed) {
    const tarvo::Error& refusal = parsed.error();
    check(refusal.kind() == tarvo::ErrorKind::Usage && !refusal.text().empty() && !refusal.hint().empty());
    return 0;
  }
  const tarvo::cli::Command* chosen = parsed->command;
  check(inTree(tree.root(), chosen));
  if (parsed->wants != Invocation::Wants::Run) {
    check(parsed->args.empty());
    return 0;
  }
  check(chosen->runnable());
  const tarvo::cli::ArgRule& rule = chosen->spec().args;
  check(!rule.check(parsed->args).has_value());
  return 0;
}
