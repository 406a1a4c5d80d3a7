// The catalogue ("home"): a query and a category input over the results
// list; a query searches, no query browses the category in the chosen
// order, page by page. Its mode, sort and page make the status line of
// every screen but the landing one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/shop.h"
#include "tui/app/screen.h"
#include "tui/list.h"
#include "tui/text_input.h"

namespace tarvo::tui::app {

inline constexpr std::array<const char*, 4> sortOptions = {"popular", "newest", "price_asc", "price_desc"};

// The shop serves page numbers 1 to 100000 and reads a larger one as the
// last; a page it reports is kept within that too.
inline constexpr int64_t kLastPage = 100000;

enum class HomeMode { browse, search };

// A product of a search or a browse answer, as the results list shows it.
struct ProductItem {
  std::string id, name, brand, type, status;
  double price = 0;
  template <class Card>
  static ProductItem of(const Card& card) {
    return {card.id, card.name, card.brand, card.type, card.status, card.price};
  }
  std::string Title() const;
  std::string Description() const;
};

class HomeScreen final : public ScreenUnit {
 public:
  explicit HomeScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;
  bool typingIntoInput() const override { return homeInputFocused(); }
  // "mode=... | sort=... | page=...": the mode follows the query as typed.
  std::optional<std::string> statusLine() const override;

  // Shows the catalogue and loads it as it stands; with a category, that
  // category is browsed from its first page, the results focused.
  MaybeCommand open(ScreenContext& app, const std::optional<std::string>& category = std::nullopt);

  static constexpr Screen kScreen = Screen::home;

 private:
  bool homeInputFocused() const { return focus_index_ == 0 || focus_index_ == 1; }
  // Gives the focus to the widget `focusIndex` names.
  void updateFocus();
  MaybeCommand handleInputKey(ScreenContext& app, const KeyMsg& key);
  void moveFocus(const KeyMsg& key);
  // A search or browse answer: its products, and the page it says it is.
  MaybeCommand show(ScreenContext& app, HomeMode mode, int64_t shown_page, std::vector<ProductItem> products);
  // A search with the query as typed, or a browse of the category: the
  // page and sort of the moment.
  Load load(const ScreenContext& app) const;

  TextInput query_input_;
  TextInput category_input_;
  List<ProductItem> results_;
  int64_t sort_index_ = 0;
  int64_t page_ = 1;
  int64_t browse_per_page_ = 10;
  HomeMode mode_ = HomeMode::browse;
  int64_t focus_index_ = 0;  // 0 query, 1 category, 2 results
};

}  // namespace tarvo::tui::app
