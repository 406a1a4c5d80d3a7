// The wishlist screen's unit, its load and its writes.
#include "tui/app/wishlist.h"

#include <algorithm>

#include "tui/app/product.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// The load has the default slot and the writes have slot 1. Moving to the cart and removing share
// that one, so a change and a load are told apart while two changes are not.
constexpr Target kWishlist{Screen::wishlist};
constexpr Target kWishlistChange{Screen::wishlist, 1};
constexpr int64_t kPageSize = 100;  // the most the shop serves at once

}  // namespace

std::string WishlistEntry::Title() const { return item.kode + "  " + item.nama; }
std::string WishlistEntry::Description() const {
  std::string promo = item.is_promo ? " (promo)" : "";
  return item.merk + " | " + item.tipe + " | " + ui::rupiah(item.harga_final) + promo + " | " +
         ui::mapProductStatus(item.status);
}

WishlistScreen::WishlistScreen(ColorMode mode) : list_("Wishlist", mode) {}

MaybeCommand WishlistScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  // An open question gets every key first, so none of the bindings below, esc included, can act
  // until it is settled.
  if (question_.pending()) return question_.answer(app, key);
  const WishlistEntry* selected = list_.selectedItem();
  const std::string& name = key.name;
  if (name == "enter") return selected ? app.start(loadProduct(app, selected->item.kode)) : std::nullopt;
  if (name == "ctrl+a") {
    if (!selected) return std::nullopt;
    // The product code is copied into the request because `selected` points into the list, whose
    // items are replaced when an answer arrives.
    return app.start(listChange<WishlistScreen>(
        app, kWishlistChange.slot,
        [kode = selected->item.kode](const service::Shop& shop) { return shop.moveWishlistToCart(kode); },
        "Product added to cart.", "Wishlist buy simulated. No changes were made.", loadWishlist));
  }
  // This key starts nothing itself: it hands the question a finished change to hold. Without a
  // selection the key is swallowed.
  if (name == "d") {
    if (selected)
      question_.ask(
          "Remove " + selected->item.kode + " " + selected->item.nama + " from the wishlist?",
          listChange<WishlistScreen>(
              app, kWishlistChange.slot,
              [kode = selected->item.kode](const service::Shop& shop) { return shop.removeFromWishlist(kode); },
              "Product removed from wishlist.", "Wishlist removal simulated. No changes were made.", loadWishlist));
    return std::nullopt;
  }
  if (name == "ctrl+r") return app.start(loadWishlist(app));
  if (name == "esc" || name == "backspace") {
    app.switchTo(back_to_);
    return std::nullopt;
  }
  // Comes last so that the screen's own keys win; esc has to be taken above, since a list treats
  // it as a wish to quit.
  return fromWidget<Message>(list_.update(key));
}

// The question takes the place of the count line and the list stays visible below it.
std::string WishlistScreen::body(const ScreenContext& app) const {
  std::string top = question_.pending() ? shop(question_.text()) : "Wishlist: " + std::to_string(count_) + " products";
  return panel(app.theme, top, app.width) + "\n\n" + list_.view(app.whenEmpty(kWishlist));
}

std::string WishlistScreen::help(const ScreenContext&) const {
  if (question_.pending()) return Question::kHelp;
  return "enter open product | ctrl+a move to cart | d remove | ctrl+r reload | esc back | q quit";
}

// Four columns and ten rows are kept for what surrounds the list: 24 rows leave it 14, while 15
// still give it the minimum of 8.
void WishlistScreen::resize(int columns, int rows) { list_.setSize(std::max(columns - 4, 0), std::max(rows - 10, 8)); }

MaybeCommand WishlistScreen::show(ScreenContext& app, const api::wishlistResponse& answer, Arrival arrival,
                                  Screen from) {
  std::vector<WishlistEntry> entries;
  for (const api::WishlistItem& item : listOf(answer.items)) entries.push_back({item});
  list_.setItems(std::move(entries));
  count_ = answer.count;
  if (arrival == Arrival::open) {
    // A reload from this screen also arrives as an open, with the wishlist itself as `from`.
    // Storing that would make esc lead back here.
    if (from != Screen::wishlist) back_to_ = from;
    app.moveTo(Screen::wishlist);
  }
  return std::nullopt;
}

Load loadWishlist(const ScreenContext& app, Arrival arrival) {
  // `from` is read when the load starts, not when the answer comes, as the user may have changed
  // screens in between.
  return fetch<WishlistScreen>(
      app, kWishlist.slot, [](const service::Shop& shop) { return shop.getWishlist(1, kPageSize); },
      [arrival, from = app.current()](WishlistScreen& wishlist, ScreenContext& context,
                                      const api::wishlistResponse& answer) {
        return wishlist.show(context, answer, arrival, from);
      });
}

}  // namespace tarvo::tui::app
