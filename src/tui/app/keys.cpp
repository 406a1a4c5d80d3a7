// Keys: the quit keys, then one handler per screen. A handler claims its
// command keys and hands every other key to the widget with the input.
#include <algorithm>

#include "common/strings.h"
#include "tui/app/model.h"

namespace tarvo::tui::app {

namespace {

// Turns one key press into a change of model state, a background command, or both. handleKey takes
// the quit keys and then picks a handler by screen; the handler sets fields and returns nullopt,
// returns a started load, or falls through to passToWidget. The loaders copy page, sort and input
// text when they are called, so a handler sets those fields before it builds the load. focusIndex
// and checkoutFocus are plain numbers: after a change, updateFocus or updateCheckoutFocus must run
// to bring the inputs in line. Errors and flashes set here clear each other, so one message stands
// at a time.
bool isBack(const KeyMsg& key) { return key.name == "esc" || key.name == "backspace"; }

}  // namespace

// Decides whether "q" is text or the quit key. On checkout the input stops counting once
// checkoutResult is set, so "q" quits from the result even while checkoutFocus is still 0.
bool Model::typingIntoInput() const {
  if (screen == screenHome) return homeInputFocused();
  return screen == screenCheckout && checkoutFocus == 0 && !checkoutResult;
}

MaybeCommand Model::handleKey(const KeyMsg& key) {
  // "q" is a letter like any other while an input takes text.
  if (key.name == "ctrl+c" || (key.name == "q" && !typingIntoInput())) return Command::quit();
  switch (screen) {
    case screenLanding: return handleLandingKey(key);
    case screenHome: return handleHomeKey(key);
    case screenProduct: return handleProductKey(key);
    case screenCompare: return handleCompareKey(key);
    case screenCart: return handleCartKey(key);
    case screenCheckout: return handleCheckoutKey(key);
    case screenOrders: return handleOrdersKey(key);
    case screenOrderDetail: return handleOrderDetailKey(key);
    // A screen without a handler of its own drops the key.
    default: return std::nullopt;
  }
}

MaybeCommand Model::handleLandingKey(const KeyMsg& key) {
  if (key.name == "/") {
    screen = screenHome;
    return start(loadHome());
  }
  if (key.name == "enter") {
    const LandingItem* item = landingList.selectedItem();
    if (item != nullptr && item->kind == "product" && item->product) return start(loadProduct(item->product->id));
    if (item != nullptr && item->kind == "category" && item->category) {
      // loadHome searches whenever the query is non-empty and then ignores the category, so a
      // leftover query would hide the chosen category.
      queryInput.setValue("");
      categoryInput.setValue(strings::toUpper(item->category->kat));
      page = 1;
      // 2 is neither input (0 is the query, 1 the category), so the keys that follow act as
      // commands on the results.
      focusIndex = 2;
      updateFocus();
    }
    // Reached with a category, with nothing selected, and with an item whose kind lacks its
    // record; the last two keep the inputs and page as they stand.
    screen = screenHome;
    return start(loadHome());
  }
  if (key.name == "ctrl+g") return start(loadCart());
  if (key.name == "ctrl+o") return start(loadOrders());
  if (key.name == "ctrl+r") return start(loadLanding());
  return passToWidget(key);
}

// Runs while an input has the focus, so "n", "p" or "[" go into the text instead of paging or
// sorting.
MaybeCommand Model::handleHomeInputKey(const KeyMsg& key) {
  if (key.name == "up" || key.name == "down") {
    focusIndex = 2;
    updateFocus();
    return std::nullopt;
  }
  if (key.name == "tab" || key.name == "shift+tab") {
    // Stepping back adds 2 instead of subtracting 1, which keeps the index from going negative:
    // from 0, shift+tab gives (0 + 2) % 3 = 2.
    focusIndex = (focusIndex + (key.name == "tab" ? 1 : 2)) % 3;
    updateFocus();
    return std::nullopt;
  }
  if (key.name == "enter") return start(loadHome());
  MaybeCommand command = passToWidget(key);
  // Copied after the widget has taken the key, so the copy includes the character just typed.
  if (focusIndex == 0)
    searchQuery = strings::trimSpace(queryInput.value());
  else
    categoryCode = strings::trimSpace(strings::toUpper(categoryInput.value()));
  return command;
}

MaybeCommand Model::handleHomeKey(const KeyMsg& key) {
  if (homeInputFocused()) return handleHomeInputKey(key);
  const ProductItem* selected = results.selectedItem();
  const std::string& name = key.name;
  if (name == "[" || name == "]") {
    // Four sort orders in a ring: "[" from 0 gives (0 + 3) % 4 = 3. No load starts here; loadHome
    // reads the index the next time it browses.
    sortIndex = (sortIndex + (name == "]" ? 1 : 3)) % 4;
    return std::nullopt;
  }
  if (name == "n") {
    ++page;
    return start(loadHome());
  }
  // On page 1 the test fails and "p" goes on to the widget, so the page does not drop below 1
  // here.
  if (name == "p" && page > 1) {
    --page;
    return start(loadHome());
  }
  if (name == "tab" || name == "shift+tab") {
    focusIndex = (focusIndex + (name == "tab" ? 1 : 2)) % 3;
    updateFocus();
    return std::nullopt;
  }
  if (name == "enter") return selected ? start(loadProduct(selected->product.id)) : std::nullopt;
  if (isBack(key)) {
    screen = screenLanding;
    return std::nullopt;
  }
  if (name == "ctrl+a") return selected ? start(addToCart(selected->product.id)) : std::nullopt;
  if (name == "ctrl+x") {
    if (selected) toggleCompare(selected->product.id);
    return std::nullopt;
  }
  if (name == "ctrl+p") return openCompare();
  if (name == "ctrl+g") return start(loadCart());
  if (name == "ctrl+o") return start(loadOrders());
  if (name == "ctrl+r") return start(loadHome());
  return passToWidget(key);
}

MaybeCommand Model::handleProductKey(const KeyMsg& key) {
  if (isBack(key)) {
    screen = screenHome;
    return std::nullopt;
  }
  if (key.name == "ctrl+a") return selectedProduct ? start(addToCart(selectedProduct->id)) : std::nullopt;
  if (key.name == "ctrl+x") {
    if (selectedProduct) {
      toggleCompare(selectedProduct->id);
      refreshDetailViewport();
    }
    return std::nullopt;
  }
  if (key.name == "ctrl+p") return openCompare();
  if (key.name == "ctrl+g") return start(loadCart());
  return passToWidget(key);
}

MaybeCommand Model::handleCompareKey(const KeyMsg& key) {
  if (isBack(key)) {
    screen = screenHome;
    return std::nullopt;
  }
  return passToWidget(key);
}

MaybeCommand Model::handleCartKey(const KeyMsg& key) {
  const CartLineItem* selected = cartList.selectedItem();
  const std::string& name = key.name;
  // The request carries the new quantity, not the difference: a line showing 3 sends 4.
  if (name == "+")
    return selected ? start(updateCart(selected->item.product_id, selected->item.qty + 1)) : std::nullopt;
  if (name == "-") {
    // A line is never removed by "-": that is what "d" is for.
    if (selected && selected->item.qty > 1) return start(updateCart(selected->item.product_id, selected->item.qty - 1));
    return std::nullopt;
  }
  if (name == "d") return selected ? start(removeFromCart(selected->item.product_id)) : std::nullopt;
  if (name == "ctrl+p") return openCheckout();
  if (name == "ctrl+r") return start(loadCart());
  if (isBack(key)) {
    screen = screenHome;
    return std::nullopt;
  }
  return passToWidget(key);
}

MaybeCommand Model::handleCheckoutKey(const KeyMsg& key) {
  const std::string& name = key.name;
  if (name == "tab" || name == "shift+tab") {
    // With two positions, forward and backward are the same step.
    checkoutFocus = (checkoutFocus + 1) % 2;
    updateCheckoutFocus();
    return std::nullopt;
  }
  if (name == "enter" && checkoutFocus == 0) return start(loadShippingEstimate());
  if (name == "enter") {
    // Enter outside the input places the order, so a courier must be selected; testing it here
    // shows the error without starting a command.
    if (checkoutList.selectedItem() != nullptr) return start(runCheckout());
    errMsg = "estimate shipping and select a courier first";
    flashMsg.clear();
    return std::nullopt;
  }
  if (name == "ctrl+e") return start(loadShippingEstimate());
  if (name == "ctrl+o") return start(loadOrders());
  // Backspace edits the destination while the input has the focus.
  if (name == "esc" || (name == "backspace" && checkoutFocus != 0)) {
    screen = screenCart;
    return std::nullopt;
  }
  return passToWidget(key);
}

MaybeCommand Model::handleOrdersKey(const KeyMsg& key) {
  if (key.name == "enter") {
    const OrderCardItem* selected = ordersList.selectedItem();
    return selected ? start(loadOrder(selected->order.noinv)) : std::nullopt;
  }
  if (key.name == "ctrl+r") return start(loadOrders());
  if (isBack(key)) {
    screen = screenHome;
    return std::nullopt;
  }
  return passToWidget(key);
}

MaybeCommand Model::handleOrderDetailKey(const KeyMsg& key) {
  if (isBack(key)) {
    screen = screenOrders;
    return std::nullopt;
  }
  return passToWidget(key);
}

// Needs two products. The ids are passed by value, so toggling one later does not alter a request
// already made.
MaybeCommand Model::openCompare() {
  if (compareIDs.size() < 2) {
    errMsg = "select at least 2 products for compare";
    flashMsg.clear();
    return std::nullopt;
  }
  return start(loadCompare(compareIDs));
}

// Drops the previous checkout before showing the screen. A leftover checkoutResult would also make
// typingIntoInput false, and "q" would quit instead of being typed. The destination text is kept,
// and the estimate started at the end uses it.
MaybeCommand Model::openCheckout() {
  checkoutResult.reset();
  checkoutEstimate.reset();
  checkoutList.setItems({});
  checkoutFocus = 0;
  updateCheckoutFocus();
  screen = screenCheckout;
  return start(loadShippingEstimate());
}

// Both inputs are blurred first so that at most one ends up focused; index 2 leaves both blurred.
void Model::updateFocus() {
  queryInput.blur();
  categoryInput.blur();
  if (focusIndex == 0) queryInput.focus();
  if (focusIndex == 1) categoryInput.focus();
}

void Model::updateCheckoutFocus() {
  checkoutInput.blur();
  if (checkoutFocus == 0) checkoutInput.focus();
}

// Keeps compareIDs free of duplicates, in the order chosen and at four at most.
void Model::toggleCompare(const std::string& id) {
  auto found = std::find(compareIDs.begin(), compareIDs.end(), id);
  if (found != compareIDs.end()) {
    compareIDs.erase(found);
    flashMsg = id + " removed from compare";
    errMsg.clear();
    return;
  }
  // Tested after the removal branch, so a full list can still be reduced.
  if (compareIDs.size() >= 4) {
    errMsg = "compare supports up to 4 products";
    flashMsg.clear();
    return;
  }
  compareIDs.push_back(id);
  flashMsg = id + " added to compare";
  errMsg.clear();
}

}  // namespace tarvo::tui::app
