// The catalogue's unit, its load and its list items.
#include "tui/app/home.h"

#include <algorithm>

#include "common/strings.h"
#include "tui/app/cart.h"
#include "tui/app/compare.h"
#include "tui/app/jumps.h"
#include "tui/app/product.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Lets the user search or browse the catalogue and act on the product selected in the results. The
// inputs, sort and page are the request's whole state: load reads them when it is called and picks
// a search or a browse by whether the query is blank. Both kinds of answer are turned into
// ProductItems and end in show, which replaces the list and takes over the page the shop reports.
// `focus_index_` splits the keys: the two inputs take text, while the results list has the
// single-letter and ctrl commands.
constexpr Target kResults{Screen::home};

bool isBack(const KeyMsg& key) { return key.name == "esc" || key.name == "backspace"; }

// Search and browse answers go through this one template, so a card type needs just the fields
// ProductItem::of copies.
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

HomeScreen::HomeScreen(ColorMode mode) : query_input_(mode), category_input_(mode), results_("Products", mode) {
  query_input_.setPlaceholder("Search query");
  query_input_.setCharLimit(120);
  query_input_.setWidth(30);
  // Matches the initial `focus_index_` of 0; updateFocus is not called here.
  query_input_.focus();
  category_input_.setPlaceholder("Category code (optional)");
  category_input_.setCharLimit(16);
  category_input_.setWidth(18);
}

// Both inputs are blurred first, so at most one has the focus; index 2, the results, leaves both
// without it.
void HomeScreen::updateFocus() {
  query_input_.blur();
  category_input_.blur();
  if (focus_index_ == 0) query_input_.focus();
  if (focus_index_ == 1) category_input_.focus();
}

void HomeScreen::moveFocus(const KeyMsg& key) {
  // Adding 2 modulo 3 is one step back without going negative: shift+tab takes 0 to 2, and tab
  // takes 2 to 0.
  focus_index_ = (focus_index_ + (key.name == "tab" ? 1 : 2)) % 3;
  updateFocus();
}

MaybeCommand HomeScreen::handleInputKey(ScreenContext& app, const KeyMsg& key) {
  // The arrow only leaves the input; it is not passed on, so the selection in the results does not
  // move with it.
  if (key.name == "up" || key.name == "down") {
    focus_index_ = 2;
    updateFocus();
    return std::nullopt;
  }
  if (key.name == "tab" || key.name == "shift+tab") {
    moveFocus(key);
    return std::nullopt;
  }
  if (key.name == "enter") return app.start(load(app));
  TextInput& input = focus_index_ == 0 ? query_input_ : category_input_;
  return fromWidget<Message>(input.update(key));
}

MaybeCommand HomeScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  // Must come before the commands below, or letters such as n and p and the brackets could not be
  // typed into the inputs.
  if (homeInputFocused()) return handleInputKey(app, key);
  const ProductItem* selected = results_.selectedItem();
  const std::string& name = key.name;
  if (name == "[" || name == "]") {
    // Adding 3 modulo 4 is one step back, so "[" takes index 0 to 3, from popular to price_desc.
    // The index stays within sortOptions. No load starts here; the order counts from the next
    // browse on.
    sort_index_ = (sort_index_ + (name == "]" ? 1 : 3)) % 4;
    return std::nullopt;
  }
  if (name == "n") {
    if (page_ >= kLastPage) return std::nullopt;
    // The page is changed before the load is built, because load copies `page_` into its request.
    ++page_;
    return app.start(load(app));
  }
  if (name == "p") {
    if (page_ <= 1) return std::nullopt;
    --page_;
    return app.start(load(app));
  }
  if (name == "tab" || name == "shift+tab") {
    moveFocus(key);
    return std::nullopt;
  }
  if (name == "enter") return selected ? app.start(loadProduct(app, selected->id)) : std::nullopt;
  if (isBack(key)) {
    app.switchTo(Screen::landing);
    return std::nullopt;
  }
  if (name == "ctrl+a") return selected ? app.start(addToCart(app, selected->id)) : std::nullopt;
  if (name == "ctrl+x") {
    if (selected) toggleCompare(app, selected->id);
    return std::nullopt;
  }
  if (name == "ctrl+p") return openCompare(app);
  // An empty result means the key is no jump, and it falls through to reload and then to the list.
  if (auto jump = jumpLoad(app, name)) return app.start(std::move(*jump));
  if (name == "ctrl+r") return app.start(load(app));
  return fromWidget<Message>(results_.update(key));
}

std::optional<std::string> HomeScreen::statusLine() const {
  const char* mode = blank(query_input_.value()) ? "browse" : "search";
  return std::string("mode=") + mode + " | sort=" + sortOptions[static_cast<size_t>(sort_index_)] +
         " | page=" + std::to_string(page_);
}

std::string HomeScreen::body(const ScreenContext& app) const {
  const Style& active = app.theme.activeLabelStyle;
  std::string lines = joinLines(
      {labelled(active, focus_index_ == 0, "Query", query_input_.view()),
       labelled(active, focus_index_ == 1, "Category", category_input_.view()),
       "Sort: " + std::string(sortOptions[static_cast<size_t>(sort_index_)]) + " | Page: " + std::to_string(page_) +
           " | Compare: " + std::to_string(app.shared.compare_ids.size()) + "/4",
       labelled(active, focus_index_ == 2, "Results", "enter on inputs to load, enter on list to open detail")});
  return panel(app.theme, lines, app.width) + "\n\n" + results_.view(app.whenEmpty(kResults));
}

std::string HomeScreen::help(const ScreenContext&) const {
  return std::string(
             "tab switch focus | enter load/open | [ ] sort | n/p page | ctrl+a add cart | ctrl+x compare toggle | "
             "ctrl+p compare view | ") +
         kJumpHelp + " | ctrl+r reload | q quit";
}

// 80 by 24 gives a list of 76 by 13; a short terminal still gives 8 rows.
void HomeScreen::resize(int columns, int rows) { results_.setSize(std::max(columns - 4, 0), std::max(rows - 11, 8)); }

MaybeCommand HomeScreen::show(ScreenContext& app, HomeMode mode, int64_t shown_page,
                              std::vector<ProductItem> products) {
  mode_ = mode;
  // A reported page of 250000 becomes 100000, and a negative one becomes 0.
  page_ = std::clamp<int64_t>(shown_page, 0, kLastPage);
  results_.setItems(std::move(products));
  app.clearMessages();
  return std::nullopt;
}

MaybeCommand HomeScreen::open(ScreenContext& app, const std::optional<std::string>& category) {
  if (category) {
    // The query has to be emptied, since load would otherwise search and ignore the category.
    // Without a category nothing is reset, and the load repeats the inputs, sort and page as they
    // were left.
    query_input_.setValue("");
    category_input_.setValue(strings::toUpper(*category));
    page_ = 1;
    focus_index_ = 2;
    updateFocus();
  }
  app.switchTo(Screen::home);
  return app.start(load(app));
}

// A non-empty query searches (the shop's page size, no category or sort);
// otherwise the category is browsed in the chosen order.
Load HomeScreen::load(const ScreenContext& app) const {
  // Trimmed before the test, so a query of spaces browses instead of searching for nothing.
  std::string query = strings::trimSpace(query_input_.value());
  if (!query.empty()) {
    return fetch<HomeScreen>(
        app, kResults.slot,
        [query, page = page_](const service::Shop& shop) { return shop.searchProducts(query, page); },
        [](HomeScreen& home, ScreenContext& context, const api::searchResponse& found) {
          return home.show(context, HomeMode::search, found.page, itemsOf(found.results));
        });
  }
  // Typed codes are made upper case and trimmed, so " abc " is sent as "ABC"; the input keeps what
  // was typed.
  std::string category = strings::trimSpace(strings::toUpper(category_input_.value()));
  std::string sort = sortOptions[static_cast<size_t>(sort_index_)];
  return fetch<HomeScreen>(
      app, kResults.slot,
      [category, sort, page = page_, per_page = browse_per_page_](const service::Shop& shop) {
        return shop.browseProducts(page, per_page, sort, category);
      },
      [](HomeScreen& home, ScreenContext& context, const api::browseResponse& browsed) {
        return home.show(context, HomeMode::browse, browsed.page, itemsOf(browsed.results));
      });
}

}  // namespace tarvo::tui::app
