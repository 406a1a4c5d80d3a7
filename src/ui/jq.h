// --jq: a JSON document filtered through a jq program by the system's jq
// library, which is opened only when a filter is compiled, so that commands
// without --jq map nothing more at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tarvo::ui {

class JqFilter {
 public:
  // The compiled `program`. A program that does not compile is a Usage
  // error carrying jq's messages; a library that cannot be opened is a
  // Local error.
  static Result<std::unique_ptr<JqFilter>> compile(std::string_view program);

  ~JqFilter();
  JqFilter(const JqFilter&) = delete;
  JqFilter& operator=(const JqFilter&) = delete;

  // Runs the program on `document` and appends each result to `output` as
  // one line: a string as its raw text, any other value as compact JSON. A
  // document that is not JSON, or an error the program raises, is a
  // BadInput error with jq's message; the results before it stay appended.
  Status run(std::string_view document, std::string& output);

 private:
  struct State;
  explicit JqFilter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tarvo::ui
