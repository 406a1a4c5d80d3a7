/*
 * Turns the account's order operations into shop requests: the two reads carry their one value in
 * the query string, the confirmation posts its fields as JSON. Each function only builds the
 * endpoint and body, then returns the Result of call<> unchanged.
 */
#include "api/orders.h"

#include "api/query.h"

namespace tarvo::api {

Result<ordersResponse> listOrders(Client& client, std::string_view status) {
  std::string endpoint = "orders.php";
  // An empty status leaves the parameter out; "a b" gives "orders.php?status=a+b".
  if (!status.empty()) endpoint += "?status=" + escapeQuery(status);
  return call<ordersResponse>(client, kGet, endpoint);
}

Result<orderResponse> viewOrder(Client& client, std::string_view noinv) {
  return call<orderResponse>(client, kGet, "orders.php?noinv=" + escapeQuery(noinv));
}

Result<paymentConfirmResponse> confirmPayment(Client& client, const PaymentConfirmation& c) {
  nlohmann::json body = {{"noinv", c.noinv},
                         {"amount", c.amount},
                         {"sender_name", c.sender_name},
                         {"sender_bank", c.sender_bank},
                         {"sender_account", c.sender_account},
                         {"target_name", c.target_name},
                         {"target_bank", c.target_bank},
                         {"target_account", c.target_account},
                         {"notes", c.notes}};
  return call<paymentConfirmResponse>(client, kPost, "payment_confirm.php", body);
}

}  // namespace tarvo::api
