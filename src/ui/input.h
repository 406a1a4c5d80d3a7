// Where a run reads what a person types: the answers of prompts and the
// lines of --password-stdin. Standard input for the program, a script in
// tests, so that every command with a prompt also runs in-process.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::ui {

// A line read with a bound on its size.
struct BoundedLine {
  std::string text;       // empty when the line was too long
  bool too_long = false;  // longer than the bound: read to its end and dropped
};

class Input {
 public:
  // `in` is read line by line; `fd` is its descriptor when it has one (for
  // the terminal checks and the echo switch), -1 for a script.
  Input(std::istream& in, int fd);

  // Whether a person types the answers at a terminal.
  bool isTerminal() const { return terminal_; }

  // One line without its line end ("\n" or "\r\n"); what was read before the
  // end of input when no line end comes; none when nothing was left.
  std::optional<std::string> readLine();

  // As readLine, holding at most `limit` bytes of the line: the rest of a
  // longer one is read and dropped as it comes, so that no line, however
  // long, is kept whole.
  std::optional<BoundedLine> readBoundedLine(size_t limit);

  // As readLine, but with the terminal's echo off while it is read, so the
  // line is not shown; without a terminal none (nothing is read), because a
  // secret cannot be read unseen from anything else.
  std::optional<std::string> readHiddenLine();

  // Up to `count` lines, read as readLine reads them, with the terminal's
  // echo off throughout when a person types them; fewer at the end of the
  // input. For secrets that may come from a pipe as well as a terminal.
  std::vector<std::string> readUnseenLines(size_t count);

  // Whether the last read found the end of input, even after a partial line.
  bool atEnd() const { return in_.eof(); }

 private:
  std::istream& in_;
  int fd_;
  bool terminal_;
};

}  // namespace tarvo::ui
