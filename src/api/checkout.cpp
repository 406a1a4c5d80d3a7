/*
 * Sends checkout and quotation requests through call(), which returns the decoded answer or the
 * error. All go out as kPost, a write, so a dry run simulates them.
 */
#include "api/checkout.h"

#include "common/strings.h"

namespace tarvo::api {

namespace {

constexpr const char* kCheckoutEndpoint = "checkout/generate.php";

std::optional<nlohmann::json> checkoutBody(const checkoutRequest& request) {
  nlohmann::json body = nlohmann::json::object();
  // Zero or empty means unset and is left out: kota_id 0 with only a courier sends just
  // courier_id.
  if (request.kota_id != 0) body["kota_id"] = request.kota_id;
  if (!request.city_name.empty()) body["city_name"] = request.city_name;
  if (!request.courier_id.empty()) body["courier_id"] = request.courier_id;
  // With nothing set, the request carries no body, not an empty object.
  if (body.empty()) return std::nullopt;
  return body;
}

}  // namespace

Result<checkoutResponse> checkout(Client& client, const checkoutRequest& request) {
  return call<checkoutResponse>(client, kPost, kCheckoutEndpoint, checkoutBody(request));
}

Result<checkoutResponse> checkoutToCity(Client& client, std::string_view city_name, std::string_view courier_id) {
  return call<checkoutResponse>(
      client, kPost, kCheckoutEndpoint,
      nlohmann::json{{"city_name", strings::trimSpace(city_name)}, {"courier_id", strings::trimSpace(courier_id)}});
}

Result<rfqResponse> submitRfq(Client& client) { return call<rfqResponse>(client, kPost, "rfq/submit.php"); }

}  // namespace tarvo::api
