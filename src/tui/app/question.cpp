// The yes/no step before a write.
#include "tui/app/question.h"

#include <utility>

namespace tarvo::tui::app {

// Keeps one prepared write, whose presence is what makes a question pending.
void Question::ask(std::string text, Load write) {
  text_ = std::move(text);
  write_ = std::move(write);
}

std::string Question::text() const { return pending() ? text_ + " (y/n)" : ""; }

MaybeCommand Question::answer(ScreenContext& app, const KeyMsg& key) {
  if (key.name != "y" && key.name != "n" && key.name != "esc") return std::nullopt;
  // Taking the write out ends the question for all three keys. Callers check pending() first, as
  // "y" dereferences it.
  std::optional<Load> write = std::exchange(write_, std::nullopt);
  if (key.name != "y") return std::nullopt;
  return app.start(std::move(*write));
}

}  // namespace tarvo::tui::app
