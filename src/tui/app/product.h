// A product in detail, scrolling in a viewport: add it to the cart, put it
// in or out of the compare set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/catalog.h"
#include "tui/app/screen.h"
#include "tui/style.h"
#include "tui/viewport.h"

namespace tarvo::tui::app {

class ProductScreen final : public ScreenUnit {
 public:
  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  // The product answer, opened from `from`.
  MaybeCommand show(ScreenContext& app, const api::productResponse& answer, Screen from);
  static constexpr Screen kScreen = Screen::product;

 private:
  // Draws the product again (the compare set changed).
  void refresh(const ScreenContext& app);

  std::optional<api::ProductDetail> product_;
  Viewport viewport_;
  // Where esc goes: the catalogue, as it always has, or the wishlist when
  // the product was opened from there.
  Screen back_to_ = Screen::home;
};

Load loadProduct(const ScreenContext& app, const std::string& id);

std::string renderProductContent(const Theme& theme, const std::vector<std::string>& compare_ids,
                                 const api::ProductDetail& product);

}  // namespace tarvo::tui::app
