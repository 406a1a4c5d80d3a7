// The product screen's unit, its load and its text.
#include "tui/app/product.h"

#include <algorithm>

#include "tui/app/model.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

constexpr Target kProduct{Screen::product};

}  // namespace

std::string renderProductContent(const Theme& theme, const std::vector<std::string>& compare_ids,
                                 const api::ProductDetail& product) {
  std::vector<std::string> lines{theme.titleStyle.render(shop(product.name)),
                                 shop(product.brand) + " | " + shop(product.type) + " | " + shop(product.id),
                                 "Price: " + ui::rupiah(product.price),
                                 "Status: " + shop(ui::mapProductStatus(product.status)),
                                 "Weight: " + ui::fixedDecimals(product.weight_kg, 2) + " kg"};
  if (std::find(compare_ids.begin(), compare_ids.end(), product.id) != compare_ids.end())
    lines.push_back(theme.successStyle.render("Included in compare set"));
  if (!blank(product.description)) lines.insert(lines.end(), {"", "Description", shopBlock(product.description)});
  if (product.specifications && !product.specifications->empty()) {
    lines.insert(lines.end(), {"", "Specifications"});
    for (const auto& [name, value] : *product.specifications) lines.push_back("- " + shop(name) + ": " + shop(value));
  }
  return joinLines(lines);
}

MaybeCommand ProductScreen::handleKey(Model& app, const KeyMsg& key) {
  if (key.name == "esc" || key.name == "backspace") {
    app.screen = back_to;
    return std::nullopt;
  }
  if (key.name == "ctrl+a") return selectedProduct ? app.start(addToCart(app, selectedProduct->id)) : std::nullopt;
  if (key.name == "ctrl+x") {
    if (selectedProduct) {
      app.compare_screen.toggle(app, selectedProduct->id);
      refresh(app);
    }
    return std::nullopt;
  }
  if (key.name == "ctrl+p") return app.compare_screen.open(app);
  if (key.name == "ctrl+g") return app.start(loadCart(app));
  return fromWidget<Message>(detailViewport.update(key));
}

std::string ProductScreen::body(const Model& app) const { return panel(app.theme, detailViewport.view(), app.width); }

std::string ProductScreen::help(const Model&) const {
  return "ctrl+a add cart | ctrl+x compare toggle | ctrl+p compare view | ctrl+g cart | esc back | q quit";
}

void ProductScreen::resize(int columns, int rows) {
  detailViewport.setSize(std::max(columns - 4, 20), std::max(rows - 8, 8));
}

void ProductScreen::refresh(const Model& app) {
  if (selectedProduct)
    detailViewport.setContent(renderProductContent(app.theme, app.compare_screen.compareIDs, *selectedProduct));
}

MaybeCommand ProductScreen::show(Model& app, const api::productResponse& answer, Screen from) {
  selectedProduct = answer.product.value_or(api::ProductDetail{});
  back_to = from == Screen::wishlist ? Screen::wishlist : Screen::home;
  app.moveTo(Screen::product);
  refresh(app);
  return std::nullopt;
}

Load loadProduct(const Model& app, const std::string& id) {
  return fetch(
      kProduct, app.svc, [id](const service::Shop& shop) { return shop.GetProduct(id); },
      [from = app.screen](Model& model, const api::productResponse& answer) {
        return model.product_screen.show(model, answer, from);
      });
}

}  // namespace tarvo::tui::app
