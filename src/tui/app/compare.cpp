// The compare screen's unit, the compare set, its load and its text.
#include "tui/app/compare.h"

#include <algorithm>

#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Keeps the set of product ids to compare and shows the shop's comparison of them. toggleCompare
// edits the set in the shared values, and openCompare sends a copy of it to the shop once it holds
// at least two ids. The answer goes to CompareScreen::show, which renders it once into the
// viewport; after that, keys other than the way back go to the viewport.
constexpr Target kComparison{Screen::compare};
constexpr size_t kMostCompared = 4;

// A compared product's value under a shared key; "-" where it has none.
std::string specValue(const api::ComparedProduct& product, const std::string& key) {
  if (!product.specifications) return "-";
  auto found = product.specifications->find(key);
  // The end test must stand before the value is read. A key that is present with a blank value
  // counts as having none.
  if (found == product.specifications->end() || blank(found->second)) return "-";
  return shop(found->second);
}

std::string joinedSummary(const std::vector<std::string>& summary) {
  std::string out;
  // The bar goes before each entry but the first: two entries give one bar, a single entry none.
  for (size_t i = 0; i < summary.size(); ++i) out += (i ? " | " : "") + shop(summary[i]);
  return out;
}

}  // namespace

// Lists the products first, then each shared key with one line per product in the same order, so
// values can be read down. Products without a summary get no "Top specs" line, and without keys
// the shared section is left out.
std::string renderCompareContent(const Theme& theme, const api::compareResponse& result) {
  const auto& products = listOf(result.products);
  std::vector<std::string> lines{theme.titleStyle.render(shop(result.title)),
                                 "Products: " + std::to_string(products.size())};
  for (const auto& product : products) {
    lines.push_back("");
    lines.push_back(shop(product.id) + " | " + shop(product.name) + " | " + ui::rupiah(product.price));
    if (!listOf(product.specs_summary).empty()) lines.push_back("Top specs: " + joinedSummary(*product.specs_summary));
  }
  if (!listOf(result.spec_keys).empty()) {
    lines.insert(lines.end(), {"", "Shared specifications"});
    for (const std::string& key : *result.spec_keys) {
      lines.push_back(shop(key));
      for (const auto& product : products) lines.push_back("  " + shop(product.id) + ": " + specValue(product, key));
    }
  }
  return joinLines(lines);
}

MaybeCommand CompareScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "esc" || key.name == "backspace") {
    app.switchTo(Screen::home);
    return std::nullopt;
  }
  return fromWidget<Message>(viewport_.update(key));
}

std::string CompareScreen::body(const ScreenContext& app) const {
  return panel(app.theme, viewport_.view(), app.width);
}

std::string CompareScreen::help(const ScreenContext&) const { return "esc back | q quit"; }

void CompareScreen::resize(int columns, int rows) {
  // Sizes below 20 columns or 8 rows are raised to those: 80 by 24 gives 76 by 16.
  viewport_.setSize(std::max(columns - 4, 20), std::max(rows - 8, 8));
}

void toggleCompare(ScreenContext& app, const std::string& id) {
  std::vector<std::string>& compare_ids = app.shared.compare_ids;
  auto found = std::find(compare_ids.begin(), compare_ids.end(), id);
  // Removal is tested before the limit, so a full set can still shrink: with four ids in it, a
  // fifth is refused, but toggling one of the four takes it out.
  if (found != compare_ids.end()) {
    compare_ids.erase(found);
    app.flash(id + " removed from compare");
  } else if (compare_ids.size() >= kMostCompared) {
    app.showError("compare supports up to 4 products");
  } else {
    compare_ids.push_back(id);
    app.flash(id + " added to compare");
  }
}

MaybeCommand openCompare(ScreenContext& app) {
  if (app.shared.compare_ids.size() < 2) {
    app.showError("select at least 2 products for compare");
    return std::nullopt;
  }
  return app.start(fetch<CompareScreen>(
      app, kComparison.slot,
      [ids = app.shared.compare_ids](const service::Shop& shop) { return shop.compareProducts(ids); },
      [](CompareScreen& compare, ScreenContext& context, const api::compareResponse& answer) {
        return compare.show(context, answer);
      }));
}

MaybeCommand CompareScreen::show(ScreenContext& app, const api::compareResponse& answer) {
  app.moveTo(Screen::compare);
  // The text is made here and not in body, so drawing only asks the viewport for its view.
  viewport_.setContent(renderCompareContent(app.theme, answer));
  return std::nullopt;
}

}  // namespace tarvo::tui::app
