// The catalogue's unit, its load and its list items.
#include "tui/app/home.h"

#include <algorithm>

#include "common/strings.h"
#include "tui/app/model.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

constexpr Target kResults{Screen::home};

bool isBack(const KeyMsg& key) { return key.name == "esc" || key.name == "backspace"; }

template <class Card>
std::vector<ProductItem> itemsOf(const std::optional<std::vector<Card>>& cards) {
  std::vector<ProductItem> items;
  for (const Card& card : listOf(cards)) items.push_back(ProductItem::of(card));
  return items;
}

}  // namespace

std::string ProductItem::Title() const { return id + "  " + name; }
std::string ProductItem::Description() const {
  return brand + " | " + type + " | " + ui::rupiah(price) + " | " + ui::mapProductStatus(status);
}

HomeScreen::HomeScreen(ColorMode mode) : queryInput(mode), categoryInput(mode), results("Products", mode) {
  queryInput.setPlaceholder("Search query");
  queryInput.setCharLimit(120);
  queryInput.setWidth(30);
  queryInput.focus();
  categoryInput.setPlaceholder("Category code (optional)");
  categoryInput.setCharLimit(16);
  categoryInput.setWidth(18);
}

void HomeScreen::updateFocus() {
  queryInput.blur();
  categoryInput.blur();
  if (focusIndex == 0) queryInput.focus();
  if (focusIndex == 1) categoryInput.focus();
}

void HomeScreen::moveFocus(const KeyMsg& key) {
  focusIndex = (focusIndex + (key.name == "tab" ? 1 : 2)) % 3;
  updateFocus();
}

MaybeCommand HomeScreen::handleInputKey(Model& app, const KeyMsg& key) {
  if (key.name == "up" || key.name == "down") {
    focusIndex = 2;
    updateFocus();
    return std::nullopt;
  }
  if (key.name == "tab" || key.name == "shift+tab") {
    moveFocus(key);
    return std::nullopt;
  }
  if (key.name == "enter") return app.start(loadHome(app));
  TextInput& input = focusIndex == 0 ? queryInput : categoryInput;
  return fromWidget<Message>(input.update(key));
}

MaybeCommand HomeScreen::handleKey(Model& app, const KeyMsg& key) {
  if (homeInputFocused()) return handleInputKey(app, key);
  const ProductItem* selected = results.selectedItem();
  const std::string& name = key.name;
  if (name == "[" || name == "]") {
    sortIndex = (sortIndex + (name == "]" ? 1 : 3)) % 4;
    return std::nullopt;
  }
  if (name == "n") {
    if (page >= kLastPage) return std::nullopt;
    ++page;
    return app.start(loadHome(app));
  }
  if (name == "p") {
    if (page <= 1) return std::nullopt;
    --page;
    return app.start(loadHome(app));
  }
  if (name == "tab" || name == "shift+tab") {
    moveFocus(key);
    return std::nullopt;
  }
  if (name == "enter") return selected ? app.start(loadProduct(app, selected->id)) : std::nullopt;
  if (isBack(key)) {
    app.screen = Screen::landing;
    return std::nullopt;
  }
  if (name == "ctrl+a") return selected ? app.start(addToCart(app, selected->id)) : std::nullopt;
  if (name == "ctrl+x") {
    if (selected) app.compare_screen.toggle(app, selected->id);
    return std::nullopt;
  }
  if (name == "ctrl+p") return app.compare_screen.open(app);
  if (auto jump = jumpLoad(app, name)) return app.start(std::move(*jump));
  if (name == "ctrl+r") return app.start(loadHome(app));
  return fromWidget<Message>(results.update(key));
}

std::string HomeScreen::modeLine() const {
  const char* mode = blank(queryInput.value()) ? "browse" : "search";
  return std::string("mode=") + mode + " | sort=" + sortOptions[static_cast<size_t>(sortIndex)] +
         " | page=" + std::to_string(page);
}

std::string HomeScreen::body(const Model& app) const {
  const Style& active = app.theme.activeLabelStyle;
  std::string lines = joinLines(
      {labelled(active, focusIndex == 0, "Query", queryInput.view()),
       labelled(active, focusIndex == 1, "Category", categoryInput.view()),
       "Sort: " + std::string(sortOptions[static_cast<size_t>(sortIndex)]) + " | Page: " + std::to_string(page) +
           " | Compare: " + std::to_string(app.compare_screen.compareIDs.size()) + "/4",
       labelled(active, focusIndex == 2, "Results", "enter on inputs to load, enter on list to open detail")});
  return panel(app.theme, lines, app.width) + "\n\n" + results.view(app.loads.whenEmpty(kResults));
}

std::string HomeScreen::help(const Model&) const {
  return std::string(
             "tab switch focus | enter load/open | [ ] sort | n/p page | ctrl+a add cart | ctrl+x compare toggle | "
             "ctrl+p compare view | ") +
         kJumpHelp + " | ctrl+r reload | q quit";
}

void HomeScreen::resize(int columns, int rows) { results.setSize(std::max(columns - 4, 0), std::max(rows - 11, 8)); }

MaybeCommand HomeScreen::show(Model& app, HomeMode mode, int64_t shown_page, std::vector<ProductItem> products) {
  homeMode = mode;
  page = std::clamp<int64_t>(shown_page, 0, kLastPage);
  results.setItems(std::move(products));
  app.clearMessages();
  return std::nullopt;
}

// A non-empty query searches (the shop's page size, no category or sort);
// otherwise the category is browsed in the chosen order.
Load loadHome(const Model& app) {
  const HomeScreen& home = app.home_screen;
  std::string query = strings::trimSpace(home.queryInput.value());
  if (!query.empty()) {
    return fetch(
        kResults, app.svc,
        [query, page = home.page](const service::Shop& shop) { return shop.SearchProducts(query, page); },
        [](Model& model, const api::searchResponse& found) {
          return model.home_screen.show(model, HomeMode::search, found.page, itemsOf(found.results));
        });
  }
  std::string category = strings::trimSpace(strings::toUpper(home.categoryInput.value()));
  std::string sort = sortOptions[static_cast<size_t>(home.sortIndex)];
  return fetch(
      kResults, app.svc,
      [category, sort, page = home.page, per_page = home.browsePerPage](const service::Shop& shop) {
        return shop.BrowseProducts(page, per_page, sort, category);
      },
      [](Model& model, const api::browseResponse& browsed) {
        return model.home_screen.show(model, HomeMode::browse, browsed.page, itemsOf(browsed.results));
      });
}

}  // namespace tarvo::tui::app
