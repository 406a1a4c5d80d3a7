// What the shop's coded values mean, said once for every record that
// carries one: the descriptions of their fields quote these.
#pragma once

#include <string_view>

namespace tarvo::api::codes {

inline constexpr std::string_view kStockStatus =
    "stock code: 24 in stock (ships in 24 h), R1 in stock (1-2 days), R2 limited stock, still orderable (2-5 "
    "days), PO pre-order (2-4 weeks), KS out of stock";
inline constexpr std::string_view kOrderStatus =
    "order status code: O awaiting payment, B payment awaiting verification, P processing, K shipped, D delivered, "
    "C cancelled, T on hold";
inline constexpr std::string_view kOk = "true on success";

}  // namespace tarvo::api::codes
