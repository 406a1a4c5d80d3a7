// The completion scripts that `tarvo completion SHELL` prints, run inside
// the real shells. Each case is a command line typed up to the cursor and
// the words the shell must offer there; a group's commands and a command's
// flags are read from the program's own command tree.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command.h"
#include "cmd/root.h"

namespace {

namespace fs = std::filesystem;
namespace cli = tarvo::cli;
namespace cmd = tarvo::cmd;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

void drain(int out_fd, int err_fd, Result& result) {
  int fds[2] = {out_fd, err_fd};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polled[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
}

// Runs `argv` in an environment of its own whose HOME is `home`, so that no
// configuration of the user's shells takes part, with telemetry off so that
// tarvo sends nothing; a shell that hangs is ended by SIGALRM after 30 s.
Result run(const std::vector<std::string>& argv, const std::string& home) {
  std::vector<std::string> env = {"PATH=" + fs::path(TARVO_BINARY).parent_path().string() + ":/usr/bin:/bin",
                                  "HOME=" + home, "LANG=C.UTF-8", "TERM=dumb", "TARVO_TELEMETRY=0"};
  std::vector<char*> argv_ptrs, env_ptrs;
  for (const auto& a : argv) argv_ptrs.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) env_ptrs.push_back(const_cast<char*>(e.c_str()));
  argv_ptrs.push_back(nullptr);
  env_ptrs.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0) return {};
  if (::pipe(err_pipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    return {};
  }
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {null_fd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    ::chdir(home.c_str());
    ::alarm(30);
    ::execve(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Result result;
  drain(out_pipe[0], err_pipe[0], result);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

// A throw-away HOME holding the three generated scripts, and the zsh one a
// second time as an autoloadable function file.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "tarvo-completion-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      problem_ = "no scratch directory";
      return;
    }
    home_ = pattern;
    fs::create_directories(home_ + "/zfunc");
    for (const char* shell : {"bash", "zsh", "fish"}) {
      Result generated = run({TARVO_BINARY, "completion", shell}, home_);
      if (generated.status != 0 || generated.out.empty() || !generated.err.empty())
        problem_ += std::string("tarvo completion ") + shell + " exited " + std::to_string(generated.status) + ": " +
                    generated.err + "\n";
      std::ofstream(script(shell)) << generated.out;
    }
    fs::copy_file(script("zsh"), zshFunctionDir() + "/_tarvo");
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  const std::string& home() const { return home_; }
  std::string script(const std::string& shell) const { return home_ + "/tarvo." + shell; }
  std::string zshFunctionDir() const { return home_ + "/zfunc"; }
  const std::string& problem() const { return problem_; }

 private:
  std::string home_;
  std::string problem_;
};

const Workspace& workspace() {
  static const Workspace instance;
  return instance;
}

std::string posixQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string fishQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// The words bash hands a completion function: split at blanks, and at "="
// and ":" (in COMP_WORDBREAKS), which stand as words of their own.
std::vector<std::string> readlineWords(const std::string& line) {
  std::vector<std::string> words{""};
  bool breaking = false;
  for (char c : line) {
    if (c == ' ') {
      if (!words.back().empty()) words.push_back("");
      continue;
    }
    bool is_break = c == '=' || c == ':';
    if (!words.back().empty() && is_break != breaking) words.push_back("");
    words.back() += c;
    breaking = is_break;
  }
  return words;
}

// The words zsh hands a completion function: the line split at blanks.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  if (line.empty() || line.back() == ' ') words.push_back("");
  return words;
}

std::vector<std::string> bashCommand(const std::string& line, bool with_bash_completion) {
  auto words = readlineWords(line);
  std::string script;
  if (with_bash_completion) script += "source /usr/share/bash-completion/bash_completion\n";
  script += "source " + posixQuoted(workspace().script("bash")) + "\n";
  script += "COMP_LINE=" + posixQuoted(line) + "\nCOMP_POINT=${#COMP_LINE}\nCOMP_WORDS=(";
  for (const auto& w : words) script += " " + posixQuoted(w);
  script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n";
  std::string previous = words.size() > 1 ? words[words.size() - 2] : "";
  script += "_tarvo tarvo " + posixQuoted(words.back()) + " " + posixQuoted(previous) + "\n";
  script += "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  return {"/usr/bin/bash", "--norc", "--noprofile", "-c", script};
}

// Loads the script without compinit (which costs seconds on a fresh
// HOME): sourced, with compdef stubbed, or autoloaded from fpath as
// compinit would. compadd prints those of its words that match the typed
// prefix, as the real one would offer them.
std::vector<std::string> zshCommand(const std::string& line, bool from_fpath) {
  auto words = shellWords(line);
  std::string script;
  if (from_fpath) {
    script += "fpath=(" + posixQuoted(workspace().zshFunctionDir()) + " $fpath)\nautoload -U _tarvo\n";
  } else {
    script += "compdef() { [[ $* == '_tarvo tarvo' ]] || print -u2 \"compdef $*\"; }\n";
    script += "source " + posixQuoted(workspace().script("zsh")) + "\n";
  }
  script +=
      "compadd() {\n"
      "  local seen=0 word\n"
      "  for word in \"$@\"; do\n"
      "    if ((seen)); then [[ $word == ${PREFIX}* ]] && print -r -- $word\n"
      "    elif [[ $word == -- ]]; then seen=1; fi\n"
      "  done\n"
      "}\n";
  script += "words=(";
  for (const auto& w : words) script += " " + posixQuoted(w);
  script +=
      " )\nCURRENT=" + std::to_string(words.size()) + "\nPREFIX=" + posixQuoted(words.back()) + "\n_tarvo\nexit 0\n";
  return {"/usr/bin/zsh", "-f", "-c", script};
}

std::vector<std::string> fishCommand(const std::string& line) {
  return {"/usr/bin/fish", "--no-config", "-c",
          "source " + fishQuoted(workspace().script("fish")) + "; complete -C " + fishQuoted(line)};
}

struct Shell {
  const char* name;
  std::vector<std::string> (*command)(const std::string& line);
  // Readline makes what follows "=" a word of its own: bash offers a
  // flag's value alone there, where zsh and fish offer "--flag=value".
  bool readline = false;
};
void PrintTo(const Shell& shell, std::ostream* os) { *os << shell.name; }

const Shell kShells[] = {
    {"BashWithBashCompletion", [](const std::string& line) { return bashCommand(line, true); }, true},
    {"PlainBash", [](const std::string& line) { return bashCommand(line, false); }, true},
    {"ZshSourced", [](const std::string& line) { return zshCommand(line, false); }},
    {"ZshFromFpath", [](const std::string& line) { return zshCommand(line, true); }},
    {"Fish", fishCommand},
};

// The offered words, sorted; fish's descriptions (after a tab) dropped.
std::vector<std::string> offered(const std::string& output) {
  std::vector<std::string> words;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('\t'));
    if (!line.empty()) words.push_back(line);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

struct Case {
  const char* name;
  const char* line;
  std::vector<std::string> expected;  // sorted, or stand-ins for the tree's words
  // What readline shells offer instead, when they differ (see Shell).
  std::optional<std::vector<std::string>> after_equals = std::nullopt;
};
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// Stand-ins, among a case's expected words, for what the program's own
// command tree holds there, so that the cases follow the tree as commands
// and flags come and go.
std::string commandsOf(const std::string& path) { return "<commands of '" + path + "'>"; }
std::string flagsOf(const std::string& path) { return "<flags of '" + path + "'>"; }
std::string wordsOf(const std::string& path) { return "<words of '" + path + "'>"; }

cli::Command& commandAt(const std::string& path) {
  static cmd::ReadOnlyTree tree;
  cli::Command* command = &tree.root();
  std::istringstream words(path);
  for (std::string word; words >> word && command != nullptr;) command = command->child(word);
  if (command == nullptr) ADD_FAILURE() << "no command \"" << path << "\" in the tree";
  return command ? *command : tree.root();
}

// What the tree offers at one of those stand-ins: the names and aliases of
// a command's subcommands, its flags long and short (those of the groups
// above it included), or the fixed words of its first positional argument.
std::vector<std::string> treeWords(const std::string& stand_in) {
  std::smatch found;
  if (!std::regex_match(stand_in, found, std::regex("<(commands|flags|words) of '(.*)'>"))) return {stand_in};
  const cli::Command& command = commandAt(found[2]);
  std::vector<std::string> words;
  if (found[1] == "commands") {
    for (const auto& child : command.children()) {
      words.push_back(child->name());
      words.insert(words.end(), child->spec().aliases.begin(), child->spec().aliases.end());
    }
  } else if (found[1] == "flags") {
    for (const cli::Flag* flag : command.visibleFlags()) {
      words.push_back("--" + flag->name);
      if (flag->shorthand != 0) words.push_back(std::string("-") + flag->shorthand);
    }
  } else {
    for (const cli::Choice& choice : command.spec().arg_choices.at(0)) words.push_back(choice.value);
  }
  return words;
}

// A case's expected words with the stand-ins put in, sorted.
std::vector<std::string> expandedSorted(const std::vector<std::string>& expected) {
  std::vector<std::string> words;
  for (const std::string& word : expected) {
    std::vector<std::string> put_in = treeWords(word);
    words.insert(words.end(), put_in.begin(), put_in.end());
  }
  std::sort(words.begin(), words.end());
  return words;
}

const Case kCases[] = {
    {"RootOffersEveryCommandAndAlias", "tarvo ", {commandsOf("")}},
    {"AliasByPrefix", "tarvo disc", {"discover"}},
    {"NameAndAliasShareAPrefix", "tarvo cat", {"categories", "category"}},
    {"GroupOffersItsSubcommands", "tarvo cart ", {commandsOf("cart")}},
    {"NestedGroup", "tarvo account address ", {"add", "default", "delete", "list", "update"}},
    {"AliasGroupByPrefix", "tarvo address l", {"list"}},
    {"CompletionShells", "tarvo completion ", {"bash", "fish", "zsh"}},
    {"FlagByPrefix", "tarvo search --p", {"--page"}},
    {"OwnShortLongAndGlobalFlags", "tarvo cart add -", {flagsOf("cart add")}},
    {"FlagsAfterAnAlias", "tarvo whoami --j", {"--jq", "--json"}},
    {"SwitchTakesNoValue", "tarvo --json cart v", {"view"}},
    {"FlagValueIsSkipped", "tarvo --audit-log x cart ", {commandsOf("cart")}},
    {"FlagValueNamingACommandIsSkipped", "tarvo --audit-log cart ", {commandsOf("")}},
    {"FlagWithAttachedValue", "tarvo --audit-log=search cart ", {commandsOf("cart")}},
    {"ValueWithColons", "tarvo --telemetry-endpoint http://127.0.0.1:9/t cart ", {commandsOf("cart")}},
    {"NothingForAFlagValue", "tarvo cart add -q ", {}},
    {"PositionalEndsTheCommandPath", "tarvo categories drill ", {}},
    {"FlagsStillAfterAPositional", "tarvo categories drill --j", {"--jq", "--json"}},
    {"NothingAfterDoubleDash", "tarvo -- ", {}},
    // Positional words from a fixed set: the keys of tarvo config.
    {"ConfigSubcommands", "tarvo config ", {"get", "list", "set", "unset"}},
    {"PositionalWords", "tarvo config get ", {wordsOf("config get")}},
    {"PositionalWordByPrefix", "tarvo config set tel", {"telemetry_enabled", "telemetry_endpoint"}},
    {"PositionalWordsAfterAFlag", "tarvo config unset --json ", {wordsOf("config unset")}},
    {"NothingForAPositionalWithoutWords", "tarvo config set base_url ", {}},
    {"NothingForAPositionalBeyondTheRule", "tarvo config get base_url ", {}},
    {"FlagValuesTheTreeKnows", "tarvo browse --sort ", {"newest", "popular", "price_asc", "price_desc"}},
    {"FlagValueByPrefix", "tarvo browse --sort p", {"popular", "price_asc", "price_desc"}},
    {"FlagValueUnderAnAlias", "tarvo discover --sort n", {"newest"}},
    {"ShortFlagValues", "tarvo orders list -s ", {"B", "C", "D", "K", "O", "P", "T"}},
    {"FlagsAgainAfterAValue", "tarvo orders list -s P --j", {"--jq", "--json"}},
    {"FlagValueAfterEquals",
     "tarvo orders list --status=",
     {"--status=B", "--status=C", "--status=D", "--status=K", "--status=O", "--status=P", "--status=T"},
     std::vector<std::string>{"B", "C", "D", "K", "O", "P", "T"}},
    {"FlagValueAfterEqualsByPrefix",
     "tarvo browse --sort=price_",
     {"--sort=price_asc", "--sort=price_desc"},
     std::vector<std::string>{"price_asc", "price_desc"}},
};

class CompletionTest : public ::testing::TestWithParam<std::tuple<Shell, Case>> {};

TEST_P(CompletionTest, OffersExactlyTheExpectedWords) {
  const auto& [shell, c] = GetParam();
  ASSERT_EQ(workspace().problem(), "");
  Result result = run(shell.command(c.line), workspace().home());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string>& expected = shell.readline && c.after_equals ? *c.after_equals : c.expected;
  EXPECT_EQ(offered(result.out), expandedSorted(expected)) << "typed: \"" << c.line << "\"";
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest,
                         ::testing::Combine(::testing::ValuesIn(kShells), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The loading lines that `tarvo completion SHELL --help` recommends.
struct Loading {
  const char* name;
  std::vector<std::string> command;
  std::string expected_out;
};
void PrintTo(const Loading& loading, std::ostream* os) { *os << loading.name; }

class CompletionLoadingTest : public ::testing::TestWithParam<Loading> {};

TEST_P(CompletionLoadingTest, LoadsCleanlyAsDocumented) {
  Result result = run(GetParam().command, workspace().home());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, GetParam().expected_out);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, CompletionLoadingTest,
    ::testing::Values(
        Loading{
            "Bash",
            {"/usr/bin/bash", "--norc", "--noprofile", "-c", "source <(tarvo completion bash) && complete -p tarvo"},
            "complete -F _tarvo tarvo\n"},
        Loading{"InteractiveZshWithCompinit",
                {"/usr/bin/zsh", "-f", "-i", "-c",
                 "autoload -U compinit && compinit && source <(tarvo completion zsh) && print -r -- $_comps[tarvo]"},
                "_tarvo\n"},
        Loading{"Fish",
                {"/usr/bin/fish", "--no-config", "-c", "tarvo completion fish | source; complete -C 'tarvo cart v'"},
                "view\tView items in your cart\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
