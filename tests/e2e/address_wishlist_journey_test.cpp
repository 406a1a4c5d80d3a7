// A customer's addresses and wishlist on the real binary against the
// bundled local shop: an address added, made the default, changed and
// deleted; a product wished for, bought and removed; and no secret left in
// any file or output on the way. Written against what the shop does, not
// against its seed data.
#include <algorithm>
#include <set>
#include <sstream>

#include "journey_fixture.h"
#include "styled.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// A second customer with a home of its own, used to show that one account cannot change another's
// addresses.
const shop::AccountSettings kNeighbour{"tetangga@lumendra.test", "tetangga123", "Tetangga"};

const std::string kShopRefusal = "\33[31mError: API error: ";

class AddressWishlistJourney : public JourneyTest {
 protected:
  void SetUp() override {
    shop::ServerOptions options;
    options.extra_accounts = {kNeighbour};
    // An ASSERT that fails inside startShop leaves only startShop. Without this wrapper SetUp
    // would go on to signIn with no server to talk to.
    ASSERT_NO_FATAL_FAILURE(startShop(options));
    demo = signIn(home);
  }

  // A null `where` means `home`, which as a non-static member cannot be named in a default
  // argument.
  json addresses(const TarvoHome* where = nullptr) {
    return runJsonIn(where ? *where : home, {"address", "list"})["addresses"];
  }

  // Asks for up to 100 items, so a longer wishlist would be cut off here. Anything but an array
  // becomes an empty one, which lets callers search and count without checking first.
  json wishlistItems() {
    json items = runJson({"account", "wishlist", "list", "--limit", "100"})["items"];
    return items.is_array() ? items : json::array();
  }

  // The first record whose `key` holds `value`; null when none does.
  static const json* find(const json& records, const std::string& key, const json& value) {
    // The result points into `records`, so callers that keep it must pass a named variable, not
    // the temporary a helper returned; `holds` may take a temporary because it only compares the
    // pointer. A record without `key` counts as holding null.
    auto it =
        std::find_if(records.begin(), records.end(), [&](const json& r) { return r.value(key, json()) == value; });
    return it == records.end() ? nullptr : &*it;
  }
  static bool holds(const json& records, const std::string& key, const json& value) {
    return find(records, key, value) != nullptr;
  }

  // Neither the password nor a token may appear in the logs or anything
  // printed, dry-run reports included.
  void expectNoSecretsWritten() {
    const Written written = everythingWritten();
    // Empty texts would make the search below pass without proving anything, so each of the three
    // must hold something first.
    for (const std::string* text : {&written.audit, &written.telemetry, &written.output}) EXPECT_FALSE(text->empty());
    expectNoSecrets({shop::kDefaultDemoPassword, kNeighbour.password, demo.token, demo.refresh_token});
  }

  // Kept from SetUp's sign-in, both to ask the shop directly for the cart and to search for the
  // tokens at the end.
  Tokens demo;
};

TEST_F(AddressWishlistJourney, AnAddressIsAddedMadeDefaultChangedAndDeleted) {
  // The ids present beforehand are recorded so that the new address can be told apart by its id,
  // whatever the shop started with.
  std::set<int64_t> seeded;
  for (const json& a : addresses()) seeded.insert(a["id"].get<int64_t>());

  EXPECT_EQ(run({"account", "address", "add", "--label", "Gudang Timur", "--recipient", "Budi", "--address",
                 "Jl. Raya Abepura 1", "--city", "Jayapura", "--postal-code", "99351", "--phone", "0812-3456-789"})
                .out,
            green("Address saved."));
  json listed = addresses();
  auto fresh =
      std::find_if(listed.begin(), listed.end(), [&](const json& a) { return !seeded.count(a["id"].get<int64_t>()); });
  ASSERT_NE(fresh, listed.end());
  // Copied out now, because assigning to `listed` below invalidates `fresh`.
  const int64_t id = (*fresh)["id"];
  EXPECT_EQ((*fresh)["label"], "Gudang Timur");
  EXPECT_EQ((*fresh)["city"], "Jayapura");
  EXPECT_EQ((*fresh)["recipient_name"], "Budi");
  const std::string id_text = std::to_string(id);

  EXPECT_EQ(run({"address", "default", "--id", id_text}).out, green("Default address updated."));
  listed = addresses();
  // Compares the flag with "is this the new address" for every record, so it fails both when the
  // new one is not the default and when an earlier default kept its flag.
  for (const json& a : listed) EXPECT_EQ(a["is_default"], a["id"] == id) << a;
  RunResult table = run({"account", "address", "list"});
  std::istringstream lines(table.out);
  // The printed table must agree: exactly one row says Yes, and it is the row of the new address.
  int default_rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("| Yes ") == std::string::npos) continue;
    ++default_rows;
    EXPECT_NE(line.find("| Gudang Timur |"), std::string::npos) << line;
  }
  EXPECT_EQ(default_rows, 1) << table.out;

  EXPECT_EQ(run({"address", "update", "--id", id_text, "--phone", "0899 111 222"}).out, green("Address saved."));
  listed = addresses();
  const json* changed = find(listed, "id", id);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ((*changed)["phone"], "0899 111 222");
  EXPECT_EQ((*changed)["label"], "Gudang Timur") << "this shop keeps what an update sends empty";

  RunResult simulated = run({"address", "delete", "--id", id_text, "--dry-run"});
  EXPECT_EQ(simulated.out, green("[dry-run] Address deletion simulated. No changes were made.") +
                               "Simulated request: POST account/address/delete.php\n");
  // The dry run printed the request it would have made; the address still being listed shows that
  // it was not carried out.
  EXPECT_TRUE(holds(addresses(), "id", id));

  // Another customer's address is out of reach, whatever its id.
  TarvoHome neighbour;
  signIn(neighbour, kNeighbour.email, kNeighbour.password);
  ASSERT_EQ(runIn(neighbour, {"address", "add", "--recipient", "T", "--address", "Jl. Lain 2", "--city", "Bandung",
                              "--phone", "022-123456"})
                .status,
            0);
  json theirs = addresses(&neighbour);
  // The account is new, so its only address is the one just added, and theirs[0] is certain to be
  // it.
  ASSERT_EQ(theirs.size(), 1u) << theirs;
  const std::string their_id = std::to_string(theirs[0]["id"].get<int64_t>());
  for (const char* write : {"delete", "default"}) {
    // Runs in `home`, signed in as the demo customer, with an id that exists but belongs to the
    // neighbour.
    RunResult refused = run({"address", write, "--id", their_id});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind(kShopRefusal, 0), 0u) << refused.err;
  }
  // Comparing the full list catches a refused command that still deleted the address or altered
  // its default flag.
  EXPECT_EQ(addresses(&neighbour), theirs);

  EXPECT_EQ(run({"account", "address", "delete", "--id", id_text}).out, green("Address deleted."));
  listed = addresses();
  EXPECT_FALSE(holds(listed, "id", id));
  // The deleted address was the default. The shop may leave no default or choose another, so none
  // or one is accepted, but never two.
  EXPECT_LE(std::count_if(listed.begin(), listed.end(), [](const json& a) { return a["is_default"] == true; }), 1);
  RunResult gone = run({"address", "update", "--id", id_text, "--label", "x"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err.rfind(kShopRefusal, 0), 0u) << gone.err;

  std::set<std::string> audited;
  std::istringstream audit(log("audit.log"));
  // The audit log holds one JSON object per line; a line that does not parse throws and fails the
  // test.
  for (std::string line; std::getline(audit, line);) audited.insert(json::parse(line)["command"].get<std::string>());
  // Commands are recorded in the form they were typed: one was run as `address default`, the other
  // with the leading `account`.
  EXPECT_TRUE(audited.count("tarvo address default") && audited.count("tarvo account address add"));
  expectNoSecretsWritten();
}

TEST_F(AddressWishlistJourney, AProductIsWishedForBoughtAndRemoved) {
  const json wished = wishlistItems();
  json found = runJson({"search", "pompa"})["results"];
  ASSERT_TRUE(found.is_array());
  // Takes a search result that is not wished for yet; with a product already on the list, the
  // count below would not have to grow by one.
  auto pick = std::find_if(found.begin(), found.end(), [&](const json& p) { return !holds(wished, "kode", p["id"]); });
  ASSERT_NE(pick, found.end());
  const std::string code = (*pick)["id"];

  EXPECT_EQ(run({"account", "wishlist", "add", code}).out, green("Product added to wishlist."));
  json items = wishlistItems();
  const json* added = find(items, "kode", code);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE((*added)["nama"].get<std::string>().empty());
  EXPECT_TRUE((*added)["created_at"].is_string());
  EXPECT_EQ(runJson({"wishlist", "list"})["count"], wished.size() + 1);
  RunResult table = run({"wishlist", "list", "--limit", "100"});
  EXPECT_NE(table.out.find("| " + code + " "), std::string::npos) << table.out;

  RunResult simulated = run({"wishlist", "buy", code, "--dry-run", "--json"});
  // The extra parentheses keep the preprocessor from splitting the braced value at its comma into
  // two macro arguments.
  EXPECT_EQ(json::parse(simulated.out, nullptr, false)["payload"], (json{{"kode", code}})) << simulated.out;

  EXPECT_EQ(run({"wishlist", "buy", "--kode", code}).out, green("Product added to cart."));
  // The cart is read from the shop itself, so the check does not depend on what the program says
  // it did.
  auto cart = http().Get((std::string(shop::kApiPath) + "/cart/index.php").c_str(),
                         {{"Authorization", "Bearer " + demo.token}});
  ASSERT_TRUE(cart);
  EXPECT_TRUE(holds(json::parse(cart->body)["items"], "product_id", code)) << cart->body;

  // Buying may or may not take the product off the wishlist. Adding it again, with the result
  // ignored, makes sure there is something to remove; the next line confirms it.
  run({"wishlist", "add", code});
  ASSERT_TRUE(holds(wishlistItems(), "kode", code));
  EXPECT_EQ(run({"wishlist", "remove", "--kode", code}).out, green("Product removed from wishlist."));
  EXPECT_FALSE(holds(wishlistItems(), "kode", code));
  // A second removal must be reported as the shop's refusal, not passed over as already done.
  RunResult again = run({"account", "wishlist", "remove", code});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err.rfind(kShopRefusal, 0), 0u) << again.err;
  expectNoSecretsWritten();
}

}  // namespace
}  // namespace tarvo::testing
