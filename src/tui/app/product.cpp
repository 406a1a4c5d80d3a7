// The product screen's unit, its load and its text.
#include "tui/app/product.h"

#include <algorithm>

#include "tui/app/cart.h"
#include "tui/app/compare.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Shows one product as scrolling text and lets keys add it to the cart or the compare set.
// loadProduct fetches it and hands the answer to show, which keeps the product, notes where esc
// leads and has refresh render the text into the viewport. The viewport holds finished text, so a
// change to the product or the compare set shows only after another refresh.
constexpr Target kProduct{Screen::product};

}  // namespace

std::string renderProductContent(const Theme& theme, const std::vector<std::string>& compare_ids,
                                 const api::ProductDetail& product) {
  std::vector<std::string> lines{theme.titleStyle.render(shop(product.name)),
                                 shop(product.brand) + " | " + shop(product.type) + " | " + shop(product.id),
                                 "Price: " + ui::rupiah(product.price),
                                 "Status: " + shop(ui::mapProductStatus(product.status)),
                                 "Weight: " + ui::fixedDecimals(product.weight_kg, 2) + " kg"};
  // The mark is decided while rendering, from the shared ids passed in, so the product itself
  // carries no compare state.
  if (std::find(compare_ids.begin(), compare_ids.end(), product.id) != compare_ids.end())
    lines.push_back(theme.successStyle.render("Included in compare set"));
  if (!blank(product.description)) lines.insert(lines.end(), {"", "Description", shopBlock(product.description)});
  if (product.specifications && !product.specifications->empty()) {
    lines.insert(lines.end(), {"", "Specifications"});
    for (const auto& [name, value] : *product.specifications) lines.push_back("- " + shop(name) + ": " + shop(value));
  }
  return joinLines(lines);
}

MaybeCommand ProductScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "esc" || key.name == "backspace") {
    app.switchTo(back_to_);
    return std::nullopt;
  }
  // Before the first answer there is no product, and the key does nothing.
  if (key.name == "ctrl+a") return product_ ? app.start(addToCart(app, product_->id)) : std::nullopt;
  if (key.name == "ctrl+x") {
    if (product_) {
      toggleCompare(app, product_->id);
      // Without this the "Included in compare set" line would keep its old state.
      refresh(app);
    }
    return std::nullopt;
  }
  if (key.name == "ctrl+p") return openCompare(app);
  if (key.name == "ctrl+g") return app.start(loadCart(app));
  return fromWidget<Message>(viewport_.update(key));
}

std::string ProductScreen::body(const ScreenContext& app) const {
  return panel(app.theme, viewport_.view(), app.width);
}

std::string ProductScreen::help(const ScreenContext&) const {
  return "ctrl+a add cart | ctrl+x compare toggle | ctrl+p compare view | ctrl+g cart | esc back | q quit";
}

void ProductScreen::resize(int columns, int rows) {
  // Small windows get the floors instead: 80 x 24 gives 76 x 16, but 20 x 10 gives 20 x 8.
  viewport_.setSize(std::max(columns - 4, 20), std::max(rows - 8, 8));
}

void ProductScreen::refresh(const ScreenContext& app) {
  if (product_) viewport_.setContent(renderProductContent(app.theme, app.shared.compare_ids, *product_));
}

MaybeCommand ProductScreen::show(ScreenContext& app, const api::productResponse& answer, Screen from) {
  product_ = answer.product.value_or(api::ProductDetail{});
  // Any origin but the wishlist leads back to home, so a product opened from the compare screen,
  // say, does not return there.
  back_to_ = from == Screen::wishlist ? Screen::wishlist : Screen::home;
  app.moveTo(Screen::product);
  refresh(app);
  return std::nullopt;
}

Load loadProduct(const ScreenContext& app, const std::string& id) {
  return fetch<ProductScreen>(
      app, kProduct.slot, [id](const service::Shop& shop) { return shop.getProduct(id); },
      [from = app.current()](ProductScreen& product, ScreenContext& context, const api::productResponse& answer) {
        return product.show(context, answer, from);
      });
}

}  // namespace tarvo::tui::app
