// The model's initial state and how each message changes it.
#include "tui/app/model.h"

#include <algorithm>
#include <utility>

namespace tarvo::tui::app {

namespace {

void setUpInput(TextInput& input, std::string placeholder, size_t limit, size_t width) {
  input.setPlaceholder(std::move(placeholder));
  input.setCharLimit(limit);
  input.setWidth(width);
}

template <class Item, class Record, class Wrap>
void fillList(List<Item>& list, const std::vector<Record>& records, Wrap wrap) {
  std::vector<Item> items;
  items.reserve(records.size());
  for (const Record& record : records) items.push_back(wrap(record));
  list.setItems(std::move(items));
}

}  // namespace

Model::Model(std::shared_ptr<const service::Service> svc, ColorMode mode)
    : svc(std::move(svc)),
      theme(Theme::standard(mode)),
      queryInput(mode),
      categoryInput(mode),
      checkoutInput(mode),
      landingList("Home", mode),
      results("Products", mode),
      cartList("Cart", mode),
      ordersList("Orders", mode),
      checkoutList("Shipping Options", mode) {
  setUpInput(queryInput, "Search query", 120, 30);
  queryInput.focus();
  setUpInput(categoryInput, "Category code (optional)", 16, 18);
  setUpInput(checkoutInput, "Destination city (blank = default address if available)", 80, 40);
}

// The landing data is fetched at once, without the loading mark: nothing
// was asked for by a key yet.
MaybeCommand Model::Init() { return loadLanding(); }

void Model::clearMessages() {
  errMsg.clear();
  flashMsg.clear();
}

void Model::setError(const Error& error) {
  errMsg = error.text();
  flashMsg.clear();
}

void Model::resize(int columns, int rows) {
  width = columns;
  height = rows;
  // A terminal of four columns or fewer gives the lists no width at all.
  int list_width = std::max(columns - 4, 0);
  results.setSize(list_width, std::max(rows - 11, 8));
  landingList.setSize(list_width, std::max(rows - 16, 8));
  cartList.setSize(list_width, std::max(rows - 10, 8));
  ordersList.setSize(list_width, std::max(rows - 10, 8));
  checkoutList.setSize(list_width, std::max(rows - 18, 8));
  detailViewport.setSize(std::max(columns - 4, 20), std::max(rows - 8, 8));
  refreshDetailViewport();
}

MaybeCommand Model::passToWidget(const KeyMsg& key) {
  switch (screen) {
    case screenLanding: return fromWidget<Message>(landingList.update(key));
    case screenHome:
      if (focusIndex == 0) return fromWidget<Message>(queryInput.update(key));
      if (focusIndex == 1) return fromWidget<Message>(categoryInput.update(key));
      return fromWidget<Message>(results.update(key));
    case screenProduct:
    case screenCompare:
    case screenOrderDetail: return fromWidget<Message>(detailViewport.update(key));
    case screenCart: return fromWidget<Message>(cartList.update(key));
    case screenCheckout:
      if (checkoutFocus != 0) return fromWidget<Message>(checkoutList.update(key));
      return fromWidget<Message>(checkoutInput.update(key));
    case screenOrders: return fromWidget<Message>(ordersList.update(key));
    default: return std::nullopt;
  }
}

MaybeCommand Model::start(Command command) {
  loading = true;
  return command;
}

MaybeCommand Model::Update(const Message& message) {
  return std::visit([this](const auto& msg) { return apply(msg); }, message);
}

MaybeCommand Model::apply(const KeyMsg& key) { return handleKey(key); }

MaybeCommand Model::apply(const ResizeMsg& size) {
  resize(size.width, size.height);
  return std::nullopt;
}

// Every result ends the load under way; an error changes nothing but the
// banner, so the screen and the data shown stay as they were.
bool Model::failed(const Status& err) {
  loading = false;
  if (err) setError(*err);
  return err.has_value();
}

void Model::moveTo(int64_t target) {
  prevScreen = screen;
  screen = target;
  clearMessages();
}

MaybeCommand Model::apply(const LandingLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  landingPopular = msg.result.popular;
  landingNewest = msg.result.newest;
  landingCategories = msg.result.categories;
  landingList.setItems(buildLandingItems(landingPopular, landingNewest, landingCategories));
  clearMessages();
  return std::nullopt;
}

MaybeCommand Model::apply(const HomeLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  bool searched = msg.source == "search";
  homeMode = searched ? "search" : "browse";
  homeProducts = searched ? msg.search.results : msg.browse.results;
  page = searched ? msg.search.page : msg.browse.page;
  fillList(results, homeProducts, [](const service::ProductCard& p) { return ProductItem{p}; });
  clearMessages();
  return std::nullopt;
}

MaybeCommand Model::apply(const ProductLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  selectedProduct = msg.result.product.value_or(service::ProductDetail{});
  moveTo(screenProduct);
  refreshDetailViewport();
  return std::nullopt;
}

MaybeCommand Model::apply(const CompareLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  moveTo(screenCompare);
  detailViewport.setContent(renderCompareContent(theme, msg.result));
  return std::nullopt;
}

MaybeCommand Model::apply(const CartLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  cart = msg.result;
  fillList(cartList, listOf(msg.result.items), [](const service::CartItem& i) { return CartLineItem{i}; });
  moveTo(screenCart);
  return std::nullopt;
}

MaybeCommand Model::apply(const CartActionMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  errMsg.clear();
  flashMsg = msg.message;
  // On the product screen the banner is the answer; elsewhere the changed
  // cart is shown, without the loading mark.
  if (screen == screenProduct && selectedProduct) return std::nullopt;
  return loadCart();
}

MaybeCommand Model::apply(const ShippingLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  checkoutEstimate = msg.result;
  fillList(checkoutList, listOf(msg.result.shipping_options),
           [](const service::ShippingOption& o) { return ShippingOptionItem{o}; });
  checkoutFocus = 1;
  updateCheckoutFocus();
  clearMessages();
  return std::nullopt;
}

MaybeCommand Model::apply(const CheckoutDoneMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  checkoutResult = msg.result;
  screen = screenCheckout;
  errMsg.clear();
  flashMsg = msg.result.message;
  return std::nullopt;
}

MaybeCommand Model::apply(const OrdersLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  orders = listOf(msg.result.orders);
  fillList(ordersList, orders, [](const service::OrderCard& o) { return OrderCardItem{o}; });
  moveTo(screenOrders);
  return std::nullopt;
}

MaybeCommand Model::apply(const OrderLoadedMsg& msg) {
  if (failed(msg.err)) return std::nullopt;
  orderDetail = msg.result.order.value_or(service::OrderDetail{});
  moveTo(screenOrderDetail);
  refreshDetailViewport();
  return std::nullopt;
}

}  // namespace tarvo::tui::app
