// The compare set (two to four products, gathered on the catalogue and the
// product screen) and the comparison of it, scrolling in a viewport.
#pragma once

#include <string>
#include <vector>

#include "api/compare.h"
#include "tui/app/screen.h"
#include "tui/style.h"
#include "tui/viewport.h"

namespace tarvo::tui::app {

class CompareScreen final : public ScreenUnit {
 public:
  MaybeCommand handleKey(Model& app, const KeyMsg& key) override;
  std::string body(const Model& app) const override;
  std::string help(const Model& app) const override;
  void resize(int columns, int rows) override;

  // Puts `id` into the set or takes it out, saying so in the banner.
  void toggle(Model& app, const std::string& id);
  // Loads the comparison of the set as it is now; at least two are needed.
  MaybeCommand open(Model& app);
  MaybeCommand show(Model& app, const api::compareResponse& answer);

  std::vector<std::string> compareIDs;
  Viewport detailViewport;
};

std::string renderCompareContent(const Theme& theme, const api::compareResponse& result);

}  // namespace tarvo::tui::app
