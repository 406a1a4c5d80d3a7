// The landing screen: popular and newest products and the top categories
// in one list, under a short introduction. Enter opens a product or
// browses a category in the catalogue.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "service/shop.h"
#include "tui/app/screen.h"
#include "tui/list.h"
#include "tui/style.h"

namespace tarvo::tui::app {

enum class LandingSection { popular, newest, category };

struct LandingItem {
  LandingSection section;
  std::variant<api::BrowseCard, api::CategoryEntry> entry;
  std::string Title() const;
  std::string Description() const;
};

class LandingScreen final : public ScreenUnit {
 public:
  explicit LandingScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;
  // Just "home": the catalogue's state means nothing here yet.
  std::optional<std::string> statusLine() const override { return "home"; }

  // The landing answer into the list.
  MaybeCommand show(ScreenContext& app, const service::HomePageData& home);

  static constexpr Screen kScreen = Screen::landing;

 private:
  List<LandingItem> list_;
};

// The landing data: the first load of the UI, and ctrl+r.
Load loadLanding(const ScreenContext& app);

// Popular, then newest products, then the first ten categories.
std::vector<LandingItem> buildLandingItems(const std::vector<api::BrowseCard>& popular,
                                           const std::vector<api::BrowseCard>& newest,
                                           const std::vector<api::CategoryEntry>& categories);
std::string renderLandingIntro(const Theme& theme);

}  // namespace tarvo::tui::app
