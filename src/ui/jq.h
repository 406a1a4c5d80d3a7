// --jq: a JSON document filtered through a jq program by the system's jq
// library, which is opened only when a filter is compiled, so that commands
// without --jq map nothing more at start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tarvo::ui {

class JqFilter {
 public:
  // The compiled `program`. A program that does not compile is a Usage
  // error carrying jq's messages; so is one importing a module that is
  // not in the working directory, the only place searched. A library that
  // cannot be opened is a Local error.
  static Result<std::unique_ptr<JqFilter>> compile(std::string_view program);

  // Takes one result's line as soon as the program yields it; false stops
  // the program there (the reader has gone).
  using Emit = std::function<bool(std::string_view line)>;

  ~JqFilter();
  JqFilter(const JqFilter&) = delete;
  JqFilter& operator=(const JqFilter&) = delete;

  // Runs the program on `document`, handing `emit` each result as one
  // line: a string as its raw text, any other value as compact JSON. The
  // document is the program's only input: `input` finds no more. Ends
  // without error when the results run out, at `halt`, or when `emit`
  // stops it. A document that is not JSON, or an error the program raises
  // (error(null) included), is a BadInput error with jq's message;
  // halt_error is a verbatim BadInput error with what jq prints for it,
  // whatever exit code it names. The results before an error were handed
  // over.
  Status run(std::string_view document, const Emit& emit);

 private:
  struct State;
  explicit JqFilter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tarvo::ui
