// The wishlist: its products with price and stock words; enter opens one,
// and a product moves into the cart or, once confirmed, off the list.
#pragma once

#include <cstdint>
#include <string>

#include "records/wishlist.h"
#include "tui/app/question.h"
#include "tui/app/screen.h"
#include "tui/list.h"

namespace tarvo::tui::app {

struct WishlistEntry {
  api::WishlistItem item;
  std::string Title() const;
  std::string Description() const;
};

class WishlistScreen final : public ScreenUnit {
 public:
  explicit WishlistScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  // The wishlist answer; `from` is where a key opened it.
  MaybeCommand show(ScreenContext& app, const api::wishlistResponse& answer, Arrival arrival, Screen from);

  static constexpr Screen kScreen = Screen::wishlist;

 private:
  List<WishlistEntry> list_;
  int64_t count_ = 0;  // as the shop counts them
  Question question_;
  Screen back_to_ = Screen::landing;
};

// The first page of the wishlist, as long as the shop serves one.
Load loadWishlist(const ScreenContext& app, Arrival arrival = Arrival::open);

}  // namespace tarvo::tui::app
