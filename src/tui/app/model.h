// The shop's full-screen UI: eight screens over one model. Keys and loaded
// results come in as messages; Update changes the model and may return one
// background load; View draws the whole frame from the model alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "service/service.h"
#include "tui/keys.h"
#include "tui/list.h"
#include "tui/runtime.h"
#include "tui/style.h"
#include "tui/text_input.h"
#include "tui/viewport.h"

namespace tarvo::tui::app {

enum Screen : int64_t {
  screenLanding = 0,
  screenHome = 1,
  screenProduct = 2,
  screenCompare = 3,
  screenCart = 4,
  screenCheckout = 5,
  screenOrders = 6,
  screenOrderDetail = 7,
};

inline constexpr std::array<const char*, 4> sortOptions = {"popular", "newest", "price_asc", "price_desc"};

// ------------------------------------------------------------ list items

struct ProductItem {
  service::ProductCard product;
  std::string Title() const;
  std::string Description() const;
};

struct CartLineItem {
  service::CartItem item;
  std::string Title() const;
  std::string Description() const;
};

struct OrderCardItem {
  service::OrderCard order;
  std::string Title() const;
  std::string Description() const;
};

struct ShippingOptionItem {
  service::ShippingOption option;
  std::string Title() const;
  std::string Description() const;
};

struct LandingItem {
  std::string section;  // "Popular", "Newest" or "Category"
  std::string kind;     // "product" or "category"
  std::optional<service::ProductCard> product;
  std::optional<service::Category> category;
  std::string Title() const;
  std::string Description() const;
};

// ------------------------------------------------------------ messages

struct LandingLoadedMsg {
  service::HomePageData result;
  Status err;
};
struct HomeLoadedMsg {
  std::string source;  // "search" or "browse": which result is filled
  Status err;
  service::SearchResult search;
  service::BrowseResult browse;
};
struct ProductLoadedMsg {
  service::ProductDetailResult result;
  Status err;
};
struct CompareLoadedMsg {
  service::CompareResult result;
  Status err;
};
struct CartLoadedMsg {
  service::CartResult result;
  Status err;
};
struct CartActionMsg {
  std::string message;  // the shop's
  Status err;
};
struct ShippingLoadedMsg {
  service::ShippingEstimateResult result;
  Status err;
};
struct CheckoutDoneMsg {
  service::CheckoutResult result;
  Status err;
};
struct OrdersLoadedMsg {
  service::OrdersResult result;
  Status err;
};
struct OrderLoadedMsg {
  service::OrderDetailResult result;
  Status err;
};

using Message =
    std::variant<KeyMsg, ResizeMsg, LandingLoadedMsg, HomeLoadedMsg, ProductLoadedMsg, CompareLoadedMsg, CartLoadedMsg,
                 CartActionMsg, ShippingLoadedMsg, CheckoutDoneMsg, OrdersLoadedMsg, OrderLoadedMsg>;
using Command = Cmd<Message>;
using MaybeCommand = MaybeCmd<Message>;

// ------------------------------------------------------------ the model

struct Model {
  using Message = app::Message;

  // `mode` decides whether styles write colour sequences at all.
  Model(std::shared_ptr<const service::Service> svc, ColorMode mode);

  MaybeCommand Init();
  MaybeCommand Update(const Message& message);
  std::string View() const;

  // The state, public so that tests can read and arrange it.
  std::shared_ptr<const service::Service> svc;
  Theme theme;
  int64_t screen = screenLanding;
  int64_t prevScreen = screenLanding;
  int width = 0;
  int height = 0;
  bool loading = false;
  std::string errMsg;
  std::string flashMsg;
  std::string searchQuery;
  std::string categoryCode;
  int64_t sortIndex = 0;
  int64_t page = 1;
  int64_t browsePerPage = 10;
  std::string homeMode = "browse";
  int64_t focusIndex = 0;
  TextInput queryInput;
  TextInput categoryInput;
  TextInput checkoutInput;
  List<LandingItem> landingList;
  List<ProductItem> results;
  List<CartLineItem> cartList;
  List<OrderCardItem> ordersList;
  List<ShippingOptionItem> checkoutList;
  Viewport detailViewport;
  std::vector<service::ProductCard> homeProducts;
  std::vector<service::ProductCard> landingPopular;
  std::vector<service::ProductCard> landingNewest;
  std::vector<service::Category> landingCategories;
  std::optional<service::ProductDetail> selectedProduct;
  std::vector<std::string> compareIDs;
  std::optional<service::CartResult> cart;
  std::optional<service::CheckoutResult> checkoutResult;
  std::optional<service::ShippingEstimateResult> checkoutEstimate;
  int64_t checkoutFocus = 0;
  std::vector<service::OrderCard> orders;
  std::optional<service::OrderDetail> orderDetail;

  // --- message flow (model.cpp)
  void clearMessages();
  void setError(const Error& error);
  void resize(int columns, int rows);
  // The widget that takes the keys no handler claims on this screen.
  MaybeCommand passToWidget(const KeyMsg& key);

  // --- keys (keys.cpp)
  MaybeCommand handleKey(const KeyMsg& key);
  bool homeInputFocused() const { return focusIndex == 0 || focusIndex == 1; }
  // Whether a text input shown on this screen has the focus and so takes
  // typed letters, "q" included.
  bool typingIntoInput() const;
  void updateFocus();
  void updateCheckoutFocus();
  void toggleCompare(const std::string& id);

  // --- rendering (view.cpp)
  std::string statusLine() const;
  std::string helpLine() const;
  std::string screenView() const;
  void refreshDetailViewport();

  // --- loaders (loaders.cpp); each takes its values from the model now
  Command loadLanding() const;
  Command loadHome() const;
  Command loadProduct(const std::string& id) const;
  Command loadCompare(std::vector<std::string> ids) const;
  Command loadCart() const;
  Command addToCart(const std::string& id) const;
  Command updateCart(const std::string& id, int64_t qty) const;
  Command removeFromCart(const std::string& id) const;
  Command loadShippingEstimate() const;
  Command runCheckout() const;
  Command loadOrders() const;
  Command loadOrder(const std::string& invoice) const;

  // A loader started by a key: the load is under way until its result.
  MaybeCommand start(Command command);

 private:
  // One per message kind: how it changes the model.
  MaybeCommand apply(const KeyMsg& key);
  MaybeCommand apply(const ResizeMsg& size);
  MaybeCommand apply(const LandingLoadedMsg& msg);
  MaybeCommand apply(const HomeLoadedMsg& msg);
  MaybeCommand apply(const ProductLoadedMsg& msg);
  MaybeCommand apply(const CompareLoadedMsg& msg);
  MaybeCommand apply(const CartLoadedMsg& msg);
  MaybeCommand apply(const CartActionMsg& msg);
  MaybeCommand apply(const ShippingLoadedMsg& msg);
  MaybeCommand apply(const CheckoutDoneMsg& msg);
  MaybeCommand apply(const OrdersLoadedMsg& msg);
  MaybeCommand apply(const OrderLoadedMsg& msg);
  // Ends the load under way; with an error, shows it and says so.
  bool failed(const Status& err);
  // A loaded result that switches screens.
  void moveTo(int64_t target);

  MaybeCommand handleLandingKey(const KeyMsg& key);
  MaybeCommand handleHomeKey(const KeyMsg& key);
  MaybeCommand handleHomeInputKey(const KeyMsg& key);
  MaybeCommand handleProductKey(const KeyMsg& key);
  MaybeCommand handleCompareKey(const KeyMsg& key);
  MaybeCommand handleCartKey(const KeyMsg& key);
  MaybeCommand handleCheckoutKey(const KeyMsg& key);
  MaybeCommand handleOrdersKey(const KeyMsg& key);
  MaybeCommand handleOrderDetailKey(const KeyMsg& key);
  MaybeCommand openCompare();
  MaybeCommand openCheckout();
};

// ------------------------------------------------------------ texts (view.cpp)

// The entries of a list the shop may leave out: none when it did.
template <class T>
const std::vector<T>& listOf(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> none;
  return list ? *list : none;
}

double cartTotal(const std::optional<service::CartResult>& cart);
bool contains(const std::vector<std::string>& values, const std::string& value);

std::vector<LandingItem> buildLandingItems(const std::vector<service::ProductCard>& popular,
                                           const std::vector<service::ProductCard>& newest,
                                           const std::vector<service::Category>& categories);
std::string renderLandingIntro(const Theme& theme);
std::string renderProductContent(const Theme& theme, const std::vector<std::string>& compareIDs,
                                 const service::ProductDetail& product);
std::string renderCompareContent(const Theme& theme, const service::CompareResult& result);
std::string renderCheckoutSuccess(const Theme& theme, const service::CheckoutResult& result);
std::string renderCartSummary(const std::optional<service::CartResult>& cart);
std::string renderOrderContent(const Theme& theme, const service::OrderDetail& order);

}  // namespace tarvo::tui::app
