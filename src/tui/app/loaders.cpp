// Background loads. Each copies what it needs from the model when the key
// is handled, calls the service once on a pool thread and returns one
// message; it never sees the model again. The service is shared, so a load
// still running when the UI ends keeps it alive.
#include <utility>

#include "common/strings.h"
#include "tui/app/model.h"

namespace tarvo::tui::app {

namespace {

using service::Service;

// The message of a load: the result beside the error, as the service gave it.
template <class Msg, class Record>
Msg resultMessage(Result<Record> result) {
  if (!result) return Msg{.result = {}, .err = result.error()};
  return Msg{.result = std::move(*result), .err = std::nullopt};
}

CartActionMsg actionMessage(const Result<service::MessageResult>& result) {
  if (!result) return {.message = "", .err = result.error()};
  return {.message = result->message, .err = std::nullopt};
}

}  // namespace

Command Model::loadLanding() const {
  return Command::run([svc = svc] { return Message(resultMessage<LandingLoadedMsg>(svc->GetHomePageData())); });
}

// A non-empty query searches (the shop's page size, no category or sort);
// otherwise the category is browsed in the chosen order.
Command Model::loadHome() const {
  std::string query = strings::trimSpace(queryInput.value());
  std::string category = strings::trimSpace(strings::toUpper(categoryInput.value()));
  std::string sort = sortOptions[static_cast<size_t>(sortIndex)];
  return Command::run([svc = svc, query, category, sort, page = page, per_page = browsePerPage] {
    HomeLoadedMsg msg;
    if (!query.empty()) {
      msg.source = "search";
      auto found = svc->SearchProducts(query, page);
      if (found)
        msg.search = std::move(*found);
      else
        msg.err = found.error();
    } else {
      msg.source = "browse";
      auto browsed = svc->BrowseProducts(page, per_page, sort, category);
      if (browsed)
        msg.browse = std::move(*browsed);
      else
        msg.err = browsed.error();
    }
    return Message(std::move(msg));
  });
}

Command Model::loadProduct(const std::string& id) const {
  return Command::run([svc = svc, id] { return Message(resultMessage<ProductLoadedMsg>(svc->GetProduct(id))); });
}

Command Model::loadCompare(std::vector<std::string> ids) const {
  return Command::run([svc = svc, ids = std::move(ids)] {
    return Message(resultMessage<CompareLoadedMsg>(svc->CompareProducts(ids)));
  });
}

Command Model::loadCart() const {
  return Command::run([svc = svc] { return Message(resultMessage<CartLoadedMsg>(svc->GetCart())); });
}

Command Model::addToCart(const std::string& id) const {
  return Command::run([svc = svc, id] { return Message(actionMessage(svc->AddToCart(id, 1))); });
}

Command Model::updateCart(const std::string& id, int64_t qty) const {
  return Command::run([svc = svc, id, qty] { return Message(actionMessage(svc->UpdateCart(id, qty))); });
}

Command Model::removeFromCart(const std::string& id) const {
  return Command::run([svc = svc, id] { return Message(actionMessage(svc->RemoveFromCart(id))); });
}

Command Model::loadShippingEstimate() const {
  return Command::run([svc = svc, city = strings::trimSpace(checkoutInput.value())] {
    return Message(resultMessage<ShippingLoadedMsg>(svc->EstimateShipping(city)));
  });
}

Command Model::runCheckout() const {
  const ShippingOptionItem* selected = checkoutList.selectedItem();
  std::optional<std::string> courier;
  if (selected != nullptr) courier = selected->option.courier_id;
  return Command::run([svc = svc, courier, city = strings::trimSpace(checkoutInput.value())] {
    if (!courier)
      return Message(
          CheckoutDoneMsg{.result = {}, .err = Error("select a shipping option before checkout", ErrorKind::BadInput)});
    return Message(resultMessage<CheckoutDoneMsg>(svc->Checkout(city, *courier)));
  });
}

Command Model::loadOrders() const {
  return Command::run([svc = svc] { return Message(resultMessage<OrdersLoadedMsg>(svc->ListOrders(""))); });
}

Command Model::loadOrder(const std::string& invoice) const {
  return Command::run([svc = svc, invoice] { return Message(resultMessage<OrderLoadedMsg>(svc->GetOrder(invoice))); });
}

}  // namespace tarvo::tui::app
