// A yes/no question that stands between a key and the write it asks for
// (removing from the wishlist, deleting an address, sending a payment
// confirmation). The write is prepared when the question is asked, with
// the values of that moment, and starts only on "y".
#pragma once

#include <optional>
#include <string>

#include "tui/app/screen.h"

namespace tarvo::tui::app {

class Question {
 public:
  void ask(std::string text, Load write);
  bool pending() const { return write_.has_value(); }
  // The question with its answer keys; empty when none is asked.
  std::string text() const;
  // While a question stands it takes every key: "y" starts the write, "n"
  // or esc drop it, anything else is ignored.
  MaybeCommand answer(ScreenContext& app, const KeyMsg& key);

  static constexpr const char* kHelp = "y yes | n/esc no | q quit";

 private:
  std::string text_;
  std::optional<Load> write_;
};

}  // namespace tarvo::tui::app
