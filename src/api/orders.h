// The orders area of the shop API: the account's orders, one order in
// detail, and the confirmation of a bank transfer that pays an invoice.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/client.h"
#include "common/error.h"
#include "records/orders.h"

namespace tarvo::api {

// The account's orders, only those with status code `status` when it is
// not empty (passed through unchecked).
Result<ordersResponse> listOrders(Client& client, std::string_view status);
Result<orderResponse> viewOrder(Client& client, std::string_view noinv);
Result<paymentConfirmResponse> confirmPayment(Client& client, const PaymentConfirmation& confirmation);

}  // namespace tarvo::api
