// The compare set (two to four products, gathered on the catalogue and the
// product screen, kept in the shared values) and the comparison of it,
// scrolling in a viewport.
#pragma once

#include <string>
#include <vector>

#include "records/compare.h"
#include "tui/app/screen.h"
#include "tui/style.h"
#include "tui/viewport.h"

namespace tarvo::tui::app {

class CompareScreen final : public ScreenUnit {
 public:
  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  MaybeCommand show(ScreenContext& app, const api::compareResponse& answer);

  static constexpr Screen kScreen = Screen::compare;

 private:
  Viewport viewport_;
};

// Puts `id` into the compare set or takes it out, saying so in the banner.
void toggleCompare(ScreenContext& app, const std::string& id);
// Loads the comparison of the set as it is now; at least two are needed.
MaybeCommand openCompare(ScreenContext& app);

std::string renderCompareContent(const Theme& theme, const api::compareResponse& result);

}  // namespace tarvo::tui::app
