/*
 * Drives the shop's account endpoints, from addresses, profile and wishlist to vouchers and
 * balance, and its pump advice. The fixture signs in two accounts before each test, one with
 * seeded data and one that starts without addresses, and the token passed with a request decides
 * whose data it touches. Most writes are checked by reading the data back through a separate
 * request, and cart, estimate and checkout show their effect elsewhere. Steps within a test build
 * on each other, so their order matters. The pump tests send no token.
 */
#include <algorithm>

#include "shop_fixture.h"

namespace tarvo::shop::testing {
namespace {

class AccountTest : public ShopFixture {
 protected:
  // This override hides the base SetUp, so it has to call it, and it does so before the sign-ins,
  // which are already requests to the shop.
  void SetUp() override {
    ShopFixture::SetUp();
    demo_ = sign_in().token;
    fresh_ = sign_in(kOtherEmail, kOtherPassword).token;
  }
  // Returns the list as it stands at the time of the call. After a write it has to be fetched
  // again.
  Json addresses(const std::string& token) { return get("account/address/list.php", token).body["addresses"]; }
  std::string demo_;
  std::string fresh_;  // an account that starts without addresses or history
};

// The body for a new address: the id is 0 and the optional fields are empty strings. The province
// is left empty too, for the shop to work out from the city.
Json address(const std::string& label, const std::string& city) {
  return {{"id", 0},
          {"label", label},
          {"recipient_name", "Siti Rahma"},
          {"address", "Jl. Kenanga 9"},
          {"province", ""},
          {"city", city},
          {"postal_code", ""},
          {"phone", "081255556666"},
          {"telp", ""},
          {"fax", ""}};
}

TEST_F(AccountTest, AddressesKeepExactlyOneDefault) {
  // The first address becomes the default without asking, the second does not. "kota bandung" is
  // matched whatever its case and prefix and stored as Bandung, with the province name filled in.
  const Json first = post("account/address/add.php", address("Rumah", "kota bandung"), fresh_).body["address"];
  const Json second = post("account/address/add.php", address("Kantor", "Surabaya"), fresh_).body["address"];
  EXPECT_EQ(first["is_default"], true);
  EXPECT_EQ(first["city"], "Bandung");
  EXPECT_EQ(first["province_name"], "Jawa Barat");
  EXPECT_EQ(second["is_default"], false);

  // Choosing a new default must clear the old one. The list keeps its order, so index 0 is still
  // the first address.
  ASSERT_EQ(post("account/address/set_default.php", {{"id", second["id"]}}, fresh_).status, 200);
  Json list = addresses(fresh_);
  EXPECT_EQ(list[0]["is_default"], false);
  EXPECT_EQ(list[1]["is_default"], true);

  // Empty values in an update mean no change. Label, city and recipient are sent empty, and label
  // and recipient must come back as they were, while the new phone number is stored.
  Json change = address("", "");
  change["id"] = first["id"];
  change["recipient_name"] = "";
  change["phone"] = "0227 123 456";
  ASSERT_EQ(post("account/address/update.php", change, fresh_).status, 200);
  list = addresses(fresh_);
  EXPECT_EQ(list[0]["phone"], "0227 123 456");
  EXPECT_EQ(list[0]["recipient_name"], "Siti Rahma");
  EXPECT_EQ(list[0]["label"], "Rumah");

  // The second address is the default by now. Deleting it must pass the default on to the one that
  // remains.
  ASSERT_EQ(post("account/address/delete.php", {{"id", second["id"]}}, fresh_).status, 200);
  list = addresses(fresh_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["is_default"], true);
}

TEST_F(AccountTest, AddressAndProfileValuesAreChecked) {
  Json missing = address("Rumah", "Bandung");
  missing["recipient_name"] = "";
  expect_refused(post("account/address/add.php", missing, fresh_), 400);
  expect_refused(post("account/address/add.php", address("Rumah", "Gotham"), fresh_), 400);
  Json bad_phone = address("Rumah", "Bandung");
  bad_phone["phone"] = "call me";
  expect_refused(post("account/address/add.php", bad_phone, fresh_), 400);
  // An id of 0 belongs to no stored address and is refused as a bad value with 400, not as a
  // missing address with 404.
  expect_refused(post("account/address/update.php", {{"id", 0}}, fresh_), 400);
  expect_refused(post("account/update.php", {{"province", "99"}}, fresh_), 400);

  const Json profile_update = {{"name", "Siti R."},
                               {"address", "Jl. Anggrek 1"},
                               {"province", "32"},
                               {"city", "Bogor"},
                               {"postal_code", "16111"},
                               {"phone", ""},
                               {"telp", ""},
                               {"fax", ""}};
  ASSERT_EQ(post("account/update.php", profile_update, fresh_).status, 200);
  const Json user = get("profile.php", fresh_).body["user"];
  EXPECT_EQ(user["name"], "Siti R.");
  EXPECT_EQ(user["email"], kOtherEmail);
  // The profile shows the address as one text with the city in it, so the test searches for the
  // city instead of comparing the whole.
  EXPECT_NE(user["address"].get<std::string>().find("Bogor"), std::string::npos);
  // With no address book the profile's city is where estimates go.
  ASSERT_EQ(post("cart/add.php", {{"product_id", "TM201"}, {"qty", 1}}, fresh_).status, 200);
  EXPECT_EQ(post("shipping/estimate.php", Json::object(), fresh_).status, 200);
}

// The client sends all eight keys, empty for every flag not given.
TEST_F(AccountTest, EmptyProfileValuesLeaveTheStoredOnesAlone) {
  // The whole user object is kept, so a field that an empty value wiped out would show up in the
  // comparison, whichever it is.
  const Json before = get("profile.php", demo_).body["user"];
  const Json only_phone = {{"name", ""}, {"address", ""},     {"province", ""},
                           {"city", ""}, {"postal_code", ""}, {"phone", "0813 1111 2222"},
                           {"telp", ""}, {"fax", ""}};
  ASSERT_EQ(post("account/update.php", only_phone, demo_).status, 200);
  Json expected = before;
  expected["phone"] = "0813 1111 2222";
  EXPECT_EQ(get("profile.php", demo_).body["user"], expected);

  // An update in which each value is empty succeeds and changes nothing. A password request with
  // nothing new, by contrast, is refused with 400.
  Json nothing = only_phone;
  nothing["phone"] = "";
  const Answer unchanged = post("account/update.php", nothing, demo_);
  ASSERT_EQ(unchanged.status, 200) << unchanged.raw;
  EXPECT_EQ(get("profile.php", demo_).body["user"], expected);
}

// The estimate without a city follows whichever address is the default.
TEST_F(AccountTest, DeletingTheDefaultAddressHandsTheDefaultOn) {
  // The estimate and the checkout further down need something in the cart.
  ASSERT_EQ(post("cart/add.php", {{"product_id", "TM201"}, {"qty", 1}}, demo_).status, 200);
  const Json seeded = addresses(demo_);
  ASSERT_EQ(seeded.size(), 2u);
  ASSERT_EQ(seeded[0]["is_default"], true);
  ASSERT_EQ(post("account/address/delete.php", {{"id", seeded[0]["id"]}}, demo_).status, 200);
  const Json left = addresses(demo_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["is_default"], true);
  // A kota_id of 0 counts as no city given. The answer must equal the one for the remaining
  // address's city, which shows that the estimate follows the new default.
  EXPECT_EQ(post("shipping/estimate.php", {{"kota_id", 0}}, demo_).body,
            post("shipping/estimate.php", {{"city_name", left[0]["city"]}}, demo_).body);
  // The empty body names no city either, so the order takes its address from the default. The
  // recipient's name in the stored order shows which one was used.
  const Answer checkout = post("checkout/generate.php", Json::object(), demo_);
  ASSERT_EQ(checkout.status, 200) << checkout.raw;
  const Json order = get("orders.php?noinv=" + checkout.body["invoice_number"].get<std::string>(), demo_).body;
  EXPECT_EQ(order["order"]["shipping_address"]["name"], left[0]["recipient_name"]);

  // With the last address gone there is nothing to pass the default to. The list is empty, and the
  // old id gives 404.
  ASSERT_EQ(post("account/address/delete.php", {{"id", left[0]["id"]}}, demo_).status, 200);
  EXPECT_TRUE(addresses(demo_).empty());
  expect_refused(post("account/address/set_default.php", {{"id", left[0]["id"]}}, demo_), 404);
}

TEST_F(AccountTest, EmailChangeMustBeFreeAndValid) {
  // The demo account already has this address, so the refusal is a conflict, 409. The two after
  // it, a malformed address and a request that changes nothing, are bad input, 400.
  const Json taken = {{"current_password", kOtherPassword}, {"new_password", ""}, {"new_email", kDefaultDemoEmail}};
  expect_refused(post("account/password.php", taken, fresh_), 409);
  const Json invalid = {{"current_password", kOtherPassword}, {"new_password", ""}, {"new_email", "no-at-sign"}};
  expect_refused(post("account/password.php", invalid, fresh_), 400);
  const Json nothing = {{"current_password", kOtherPassword}, {"new_password", ""}, {"new_email", ""}};
  expect_refused(post("account/password.php", nothing, fresh_), 400);
  const Json moved = {{"current_password", kOtherPassword}, {"new_password", ""}, {"new_email", "siti@contoh.id"}};
  ASSERT_EQ(post("account/password.php", moved, fresh_).status, 200);
  // The token from before the change still works and shows the new address.
  EXPECT_EQ(get("profile.php", fresh_).body["user"]["email"], "siti@contoh.id");
  // The empty new_password left the password as it was, so the old one goes with the new address.
  sign_in("siti@contoh.id", kOtherPassword);
}

TEST_F(AccountTest, WishlistBuyMovesTheProductIntoTheCart) {
  // Page 0 and limit -5 are out of range. They are not refused but replaced by page 1 and limit
  // 20.
  const Json wishlist = get("account/wishlist/list.php?page=0&limit=-5", demo_).body;
  EXPECT_EQ(wishlist["page"], 1);
  EXPECT_EQ(wishlist["limit"], 20);
  ASSERT_EQ(wishlist["count"], 3);
  const std::string kode = wishlist["items"][0]["kode"];
  for (const Json& item : wishlist["items"]) {
    // The flag and the price must agree: a promo has a harga_promo, and any other item has null
    // there.
    EXPECT_EQ(item["is_promo"], !item["harga_promo"].is_null());
  }

  // Buying puts the product last in the cart and takes it off the wishlist, so the count falls
  // from 3 to 2. Buying or removing it again gives 404, as does adding an unknown product. Adding
  // it twice succeeds both times but stores it once, which brings the count back to 3.
  ASSERT_EQ(post("account/wishlist/buy.php", {{"kode", kode}}, demo_).status, 200);
  EXPECT_EQ(get("cart/index.php", demo_).body["items"].back()["product_id"], kode);
  EXPECT_EQ(get("account/wishlist/list.php", demo_).body["count"], 2);
  expect_refused(post("account/wishlist/buy.php", {{"kode", kode}}, demo_), 404);
  expect_refused(post("account/wishlist/remove.php", {{"kode", kode}}, demo_), 404);
  expect_refused(post("account/wishlist/add.php", {{"kode", "ZZ1"}}, demo_), 404);
  EXPECT_EQ(post("account/wishlist/add.php", {{"kode", kode}}, demo_).status, 200);
  EXPECT_EQ(post("account/wishlist/add.php", {{"kode", kode}}, demo_).status, 200);
  EXPECT_EQ(get("account/wishlist/list.php", demo_).body["count"], 3);
}

TEST_F(AccountTest, VouchersAndBalanceDescribeTheDemoHistory) {
  const Json vouchers = get("account/evouchers.php", demo_).body;
  EXPECT_EQ(vouchers["count"], vouchers["evouchers"].size());
  bool unlimited = false;
  for (const Json& voucher : vouchers["evouchers"]) {
    // A remaining_usage of -1 stands for no limit, and the demo account must have at least one
    // such voucher.
    unlimited = unlimited || voucher["remaining_usage"] == -1;
    // Dates written year first, with leading zeros, sort as text in calendar order, so a string
    // comparison is enough. A null means the voucher does not expire.
    EXPECT_TRUE(voucher["expire"].is_null() || voucher["expire"].get<std::string>() >= "2025-06-15");
  }
  EXPECT_TRUE(unlimited);

  const Json balance = get("account/balance.php", demo_).body;
  int64_t sum = 0;
  // The balance must equal the sum of its movements, so a history that leaves one out fails the
  // check below.
  for (const Json& movement : balance["history"]) sum += movement["nilai"].get<int64_t>();
  EXPECT_EQ(balance["current_balance"], sum);
  EXPECT_EQ(balance["history_count"], balance["history"].size());
  EXPECT_EQ(get("account/evouchers.php", fresh_).body["count"], 0);
}

// Head height and priority stay fixed, so a test varies only source, depth, power and need. The
// default need is the two-storey house.
Json answers(const char* source, const char* depth, const char* power, const char* need = "rumah_2lt_2_3km") {
  return {{"source_type", source},         {"water_depth_bucket", depth}, {"building_need", need},
          {"head_height_bucket", "6_10m"}, {"power_capacity", power},     {"priority", "hemat_listrik"}};
}

TEST_F(AccountTest, PumpAdvisorFollowsWaterSourceAndDepth) {
  struct Case {
    const char* source;
    const char* depth;
    const char* type;
  };
  // For wells the depth decides: 6 to 7 m gives a shallow-well pump, 13 to 15 m a jet pump and
  // more than 18 m a submersible. Mains water and a roof tank give a booster even with a large
  // depth.
  const Case cases[] = {
      {"sumur_gali", "6_7m", "sumur_dangkal"}, {"sumur_bor", "13_15m", "jet_pump"},
      {"sumur_bor", "gt_18m", "submersible"},  {"pdam", "gt_18m", "booster"},
      {"tandon_atas", "16_18m", "booster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.depth);
    const Answer answer = post("pump/recommend.php", answers(c.source, c.depth, "2200"));
    ASSERT_EQ(answer.status, 200) << answer.raw;
    EXPECT_EQ(answer.body["main_recommendation"]["type"], c.type);
    EXPECT_FALSE(answer.body["matched_products"].empty());
    for (const Json& product : answer.body["matched_products"]) {
      // The client reads harga as an integer and rejects the whole answer when it has a fraction.
      EXPECT_TRUE(product["harga"].is_number_integer());
    }
  }
  // A depth means nothing for a roof tank, so the shop works with lte_5m whatever was sent. The
  // answers key still repeats the 16_18m of the request.
  const Json roof = post("pump/recommend.php", answers("tandon_atas", "16_18m", "900")).body;
  EXPECT_EQ(roof["normalized_answers"]["water_depth_bucket"], "lte_5m");
  EXPECT_EQ(roof["answers"]["water_depth_bucket"], "16_18m");
  expect_refused(post("pump/recommend.php", answers("sungai", "lte_5m", "900")), 400);
}

TEST_F(AccountTest, PumpAdvisorKeepsWithinTheHouseholdsPowerOrSaysItCannot) {
  // Looks up each matched product and takes the highest wattage. stoll reads the leading digits
  // and stops at the unit, so "350 W" gives 350, and it throws when there are none. An empty list
  // gives 0, which would pass the upper limit below, so the tests first assert that there are
  // matches.
  const auto largest_watts = [this](const Json& advice) {
    long long largest = 0;
    for (const Json& match : advice["matched_products"]) {
      const Json product = get("product.php?id=" + match["kode"].get<std::string>()).body["product"];
      largest = std::max(largest, std::stoll(product["specifications"]["Daya Listrik"].get<std::string>()));
    }
    return largest;
  };
  const auto mentions = [](const Json& warnings, const std::string& text) {
    for (const Json& warning : warnings) {
      if (warning.get<std::string>().find(text) != std::string::npos) return true;
    }
    return false;
  };
  // Source, depth and power are the same as for the bigger house below. Only the need differs, so
  // the warning there comes from what the house requires.
  const Json small_house = post("pump/recommend.php", answers("sumur_gali", "lte_5m", "450", "rumah_1lt_1km")).body;
  ASSERT_FALSE(small_house["matched_products"].empty());
  EXPECT_LE(largest_watts(small_house), small_house["normalized_answers"]["max_pump_watt"].get<long long>());
  EXPECT_FALSE(mentions(small_house["warnings"], "450 W"));

  // No pump that small delivers what a two-storey house needs: the advice
  // offers bigger ones and says why.
  const Json bigger_house = post("pump/recommend.php", answers("sumur_gali", "lte_5m", "450")).body;
  ASSERT_FALSE(bigger_house["matched_products"].empty());
  // At least one offered pump goes over the household's limit. The warning that names the 450 W
  // supply is then required, where the small house must not get it.
  EXPECT_GT(largest_watts(bigger_house), bigger_house["normalized_answers"]["max_pump_watt"].get<long long>());
  EXPECT_TRUE(mentions(bigger_house["warnings"], "450 W")) << bigger_house["warnings"];
}

}  // namespace
}  // namespace tarvo::shop::testing
