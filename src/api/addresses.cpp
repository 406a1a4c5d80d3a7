/*
 * Reads and changes the customer's shipping addresses through the shop API. Adding and updating
 * share addressBody, which builds the full address, while deleting and choosing the default share
 * postId, which sends only an identifier.
 */
#include "api/addresses.h"

namespace tarvo::api {

namespace {

// The id is a parameter of its own so that an addition can override the one held in the input.
nlohmann::json addressBody(const AddressInput& input, int64_t id) {
  return {{"id", id},
          {"label", input.label},
          {"recipient_name", input.recipient_name},
          {"address", input.address},
          {"province", input.province},
          {"city", input.city},
          {"postal_code", input.postal_code},
          {"phone", input.phone},
          {"telp", input.telp},
          {"fax", input.fax}};
}

// A single pair that starts with a string becomes a JSON object, so id 7 is sent as {"id":7} and
// not as an array.
Result<nlohmann::json> postId(Client& client, std::string_view endpoint, int64_t id) {
  return call<nlohmann::json>(client, kPost, endpoint, nlohmann::json{{"id", id}});
}

}  // namespace

Result<addressListResponse> listAddresses(Client& client) {
  return call<addressListResponse>(client, kGet, "account/address/list.php");
}

Result<nlohmann::json> addAddress(Client& client, const AddressInput& input) {
  return call<nlohmann::json>(client, kPost, "account/address/add.php", addressBody(input, 0));
}

// Sends the whole address under input.id, so that id must be set beforehand.
Result<nlohmann::json> updateAddress(Client& client, const AddressInput& input) {
  return call<nlohmann::json>(client, kPost, "account/address/update.php", addressBody(input, input.id));
}

Result<nlohmann::json> deleteAddress(Client& client, int64_t id) {
  return postId(client, "account/address/delete.php", id);
}

Result<nlohmann::json> setDefaultAddress(Client& client, int64_t id) {
  return postId(client, "account/address/set_default.php", id);
}

}  // namespace tarvo::api
