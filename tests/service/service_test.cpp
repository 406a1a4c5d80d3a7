// The facade against a scripted loopback shop: the exact requests of each
// operation, the answers it reads, the home page's first-error rule, and
// simulated writes handed back as the client's error.
#include "service/service.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "api/dry_run.h"
#include "fake_shop.h"

namespace tarvo::testing {
namespace {

using service::Service;

class ServiceTest : public ::testing::Test {
 protected:
  // The service talks to this fixture's shop, so its requests show up in sent(). With dry_run set,
  // the client holds back writes and returns them as errors.
  Service make(bool dry_run = false) {
    return Service(api::NewClient(config::Config{.BaseURL = shop.baseUrl()}, dry_run));
  }
  // Each request as "METHOD endpoint-with-query body".
  std::vector<std::string> sent() const {
    // A request without a body gets no trailing space: "GET cart/index.php", but "POST
    // cart/remove.php {"product_id":"P1"}" with one. The list covers the whole test so far, in
    // order of arrival.
    std::vector<std::string> lines;
    for (const Recorded& r : shop.requests()) lines.push_back(r.line() + (r.body.empty() ? "" : " " + r.body));
    return lines;
  }
  FakeShop shop;
};

TEST_F(ServiceTest, SendsEachOperationsExactRequest) {
  // A bare ok is enough for each of these operations to succeed, so the test can look at the
  // requests alone. orders.php appears once but serves both the list and the single order.
  for (const char* endpoint :
       {"search.php", "browse.php", "product.php", "categories.php", "compare.php", "cart/index.php", "cart/add.php",
        "cart/update.php", "cart/remove.php", "shipping/estimate.php", "checkout/generate.php", "orders.php",
        "payment_confirm.php", "account/wishlist/list.php", "account/wishlist/buy.php", "account/wishlist/remove.php",
        "account/address/list.php", "account/address/set_default.php", "account/address/delete.php"})
    shop.reply(endpoint, 200, R"({"ok":true})");
  Service svc = make();
  struct Case {
    // The operations return different types. Reducing each result to its Status lets them share
    // one table.
    std::function<Status(const Service&)> call;
    std::string request;
  };
  // Query values are form-encoded: a space becomes +, & becomes %26 and / becomes %2F. An empty
  // kat, parent or status is left out, while an empty sort is still sent. City names are trimmed,
  // so "  Bandung " is sent as Bandung; for an estimate, blanks alone leave the key out and the
  // body is {}. Checkout sends courier_id even when it is empty.
  const Case cases[] = {
      {[](const Service& s) { return s.searchProducts("pompa air q", 2).status(); },
       "GET search.php?q=pompa+air+q&page=2"},
      {[](const Service& s) { return s.browseProducts(3, 10, "", "").status(); },
       "GET browse.php?page=3&per_page=10&sort="},
      {[](const Service& s) { return s.browseProducts(1, 5, "price_asc", "TOL&1").status(); },
       "GET browse.php?page=1&per_page=5&sort=price_asc&kat=TOL%261"},
      {[](const Service& s) { return s.getProduct("A/B&C").status(); }, "GET product.php?id=A%2FB%26C"},
      {[](const Service& s) { return s.listCategories("").status(); }, "GET categories.php"},
      {[](const Service& s) { return s.listCategories("TOL").status(); }, "GET categories.php?parent=TOL"},
      {[](const Service& s) {
         // The ids are joined with a comma before encoding, so A1 and "B 2" become A1%2CB+2.
         return s.compareProducts({"A1", "B 2"}).status();
       },
       "GET compare.php?ids=A1%2CB+2"},
      {[](const Service& s) { return s.getCart().status(); }, "GET cart/index.php"},
      {[](const Service& s) { return s.addToCart("P1", 1).status(); },
       R"(POST cart/add.php {"product_id":"P1","qty":1})"},
      {[](const Service& s) { return s.updateCart("P1", 4).status(); },
       R"(POST cart/update.php {"product_id":"P1","qty":4})"},
      {[](const Service& s) { return s.removeFromCart("P1").status(); }, R"(POST cart/remove.php {"product_id":"P1"})"},
      {[](const Service& s) { return s.estimateShipping("  Bandung ").status(); },
       R"(POST shipping/estimate.php {"city_name":"Bandung"})"},
      {[](const Service& s) { return s.estimateShipping("   ").status(); }, "POST shipping/estimate.php {}"},
      {[](const Service& s) { return s.checkout(" Bandung ", "").status(); },
       R"(POST checkout/generate.php {"city_name":"Bandung","courier_id":""})"},
      {[](const Service& s) { return s.listOrders("").status(); }, "GET orders.php"},
      {[](const Service& s) { return s.listOrders("paid now").status(); }, "GET orders.php?status=paid+now"},
      {[](const Service& s) { return s.getOrder("INV/1").status(); }, "GET orders.php?noinv=INV%2F1"},
      {[](const Service& s) {
         // Fields not set here are sent as empty strings rather than left out, and the amount goes
         // as a plain number. The expected text has its keys in alphabetical order, and the
         // comparison is on the exact text.
         return s.confirmPayment({.noinv = "INV/1", .amount = 1500, .sender_name = "Budi", .target_bank = "BCA"})
             .status();
       },
       R"(POST payment_confirm.php {"amount":1500,"noinv":"INV/1","notes":"","sender_account":"","sender_bank":"",)"
       R"("sender_name":"Budi","target_account":"","target_bank":"BCA","target_name":""})"},
      {[](const Service& s) { return s.getWishlist(1, 100).status(); },
       "GET account/wishlist/list.php?page=1&limit=100"},
      {[](const Service& s) { return s.moveWishlistToCart("P 1").status(); },
       R"(POST account/wishlist/buy.php {"kode":"P 1"})"},
      {[](const Service& s) { return s.removeFromWishlist("P1").status(); },
       R"(POST account/wishlist/remove.php {"kode":"P1"})"},
      {[](const Service& s) { return s.listAddresses().status(); }, "GET account/address/list.php"},
      {[](const Service& s) { return s.setDefaultAddress(2).status(); },
       R"(POST account/address/set_default.php {"id":2})"},
      {[](const Service& s) { return s.deleteAddress(3).status(); }, R"(POST account/address/delete.php {"id":3})"},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // A Status holds a value only when there is an error, so an empty one means success.
    EXPECT_FALSE(c.call(svc).has_value());
    auto requests = sent();
    // One more request than before: an operation that sent nothing, or sent an extra request,
    // fails here. It is an ASSERT because the next line reads back() and later cases build on the
    // count.
    ASSERT_EQ(requests.size(), seen + 1);
    EXPECT_EQ(requests.back(), c.request);
    seen = requests.size();
  }
}

TEST_F(ServiceTest, ReadsTheKeysTheScreensShowFromBothProductLists) {
  // The same card goes into both replies, with keys such as base_price and is_new beside the ones
  // compared below, so both card types have to read it under the same key names.
  const char* card = R"({"id":"P1","name":"Pompa","brand":"Aqua","type":"T1","price":1500.5,"status":"R1",)"
                     R"("status_text":"Ready","specs_summary":["1 HP"],"base_price":2000,"is_new":true})";
  shop.reply("browse.php", 200, std::string(R"({"ok":true,"page":2,"has_more":true,"results":[)") + card + "]}");
  // This reply has no has_more, and the list must be readable without it.
  shop.reply("search.php", 200, std::string(R"({"ok":true,"page":3,"results":[)") + card + "]}");
  Service svc = make();
  auto browsed = svc.browseProducts(2, 10, "newest", "");
  auto found = svc.searchProducts("pompa", 3);
  ASSERT_TRUE(browsed);
  ASSERT_TRUE(found);
  EXPECT_EQ(browsed->page, 2);
  EXPECT_EQ(found->page, 3);
  // results is optional. value_or counts a missing list as empty, so the test stops here instead
  // of reading front() from nothing.
  ASSERT_EQ(browsed->results.value_or(std::vector<api::BrowseCard>{}).size(), 1u);
  ASSERT_EQ(found->results.value_or(std::vector<api::SearchCard>{}).size(), 1u);
  const api::BrowseCard& b = browsed->results->front();
  const api::SearchCard& s = found->results->front();
  // The tuples compare five text fields in one step, whatever the two card types are. The price is
  // checked on its own against 1500.5, which a double holds exactly.
  EXPECT_EQ(std::tie(b.id, b.name, b.brand, b.type, b.status), std::tie(s.id, s.name, s.brand, s.type, s.status));
  EXPECT_EQ(b.price, 1500.5);
  EXPECT_EQ(s.price, 1500.5);
}

TEST_F(ServiceTest, AccountWritesAnswerWithTheShopsMessage) {
  shop.reply("account/wishlist/buy.php", 200, R"({"ok":true,"message":"Added Pompa to your cart.","kode":"P1"})");
  // The message is a number here. Although ok is true, the answer has to be refused as a whole and
  // not passed on with an empty message.
  shop.reply("account/address/delete.php", 200, R"({"ok":true,"message":7})");
  Service svc = make();
  auto moved = svc.moveWishlistToCart("P1");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->message, "Added Pompa to your cart.");
  auto deleted = svc.deleteAddress(1);
  ASSERT_FALSE(deleted) << "a message of another type is no answer";
  EXPECT_EQ(deleted.error().kind(), ErrorKind::BadResponse);
}

TEST_F(ServiceTest, HomePageStopsAtTheFirstFailure) {
  const std::string products = R"({"ok":true,"page":1,"results":[{"id":"P1"}]})";
  struct Case {
    const char* failing;
    size_t requests_sent;
  };
  // The page asks for popular products, then the newest, then categories. A failing browse.php
  // therefore stops it after one request, and a failing categories.php after three.
  for (const Case& c : {Case{"browse.php", 1}, Case{"categories.php", 3}}) {
    SCOPED_TRACE(c.failing);
    // A shop for each case, so the count starts at zero and the failing reply of the previous case
    // is gone.
    FakeShop local;
    local.replyIfAsked("browse.php", 200, products);
    local.replyIfAsked("categories.php", 200, R"({"ok":true,"items":[{"kat":"TOL","name":"Tools"}]})");
    // Comes after the two good replies because it replaces the one for the failing endpoint and
    // leaves the other in place.
    local.reply(c.failing, 200, R"({"ok":false,"error":"down for maintenance"})");
    Service svc(api::NewClient(config::Config{.BaseURL = local.baseUrl()}, false));
    auto home = svc.getHomePageData();
    ASSERT_FALSE(home);
    EXPECT_NE(home.error().text().find("down for maintenance"), std::string::npos);
    EXPECT_EQ(local.requests().size(), c.requests_sent);
  }
}

TEST_F(ServiceTest, HomePageAsksForFivePopularFiveNewestAndTheTopCategories) {
  // One reply serves both browse requests, so popular and newest each hold two products. The
  // requests below tell them apart by their sort.
  shop.reply("browse.php", 200, R"({"ok":true,"page":1,"results":[{"id":"P1"},{"id":"P2"}]})");
  shop.reply("categories.php", 200, R"({"ok":true,"items":[{"kat":"TOL","name":"Tools","product_count":7}]})");
  auto home = make().getHomePageData();
  ASSERT_TRUE(home);
  EXPECT_EQ(home->popular.size(), 2u);
  EXPECT_EQ(home->newest.size(), 2u);
  ASSERT_EQ(home->categories.size(), 1u);
  EXPECT_EQ(home->categories[0].product_count, 7);
  // The order is part of the comparison, since the first-error rule depends on it.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET browse.php?page=1&per_page=5&sort=popular",
                                              "GET browse.php?page=1&per_page=5&sort=newest", "GET categories.php"}));
}

// The UI words a simulation; the facade hands back the client's error.
TEST_F(ServiceTest, DryRunHandsBackEachSimulatedWriteAndStillEstimates) {
  shop.reply("shipping/estimate.php", 200, R"({"ok":true,"cart_subtotal":100})");
  Service svc = make(true);
  // The calls run from top to bottom while the array is built, before any result is checked. Each
  // keeps only its Status, which carries the error.
  const Status writes[] = {
      svc.addToCart("P1", 1).status(),
      svc.updateCart("P1", 2).status(),
      svc.removeFromCart("P1").status(),
      svc.checkout("Bandung", "JNE").status(),
      svc.confirmPayment({.noinv = "INV/1", .amount = 5}).status(),
      svc.moveWishlistToCart("P1").status(),
      svc.removeFromWishlist("P1").status(),
      svc.setDefaultAddress(1).status(),
      svc.deleteAddress(1).status(),
  };
  for (const Status& write : writes) {
    // Here a value is what the test wants: an empty Status would mean that the write went through.
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(write->kind(), ErrorKind::SimulatedWrite) << write->text();
    // The kind alone is not enough: callers must also be able to get the dry-run error itself back
    // out of the general one.
    EXPECT_NE(api::AsDryRunError(*write), nullptr) << write->text();
  }
  EXPECT_TRUE(sent().empty());

  // The estimate is a POST too, but a dry run sends it and returns the shop's real answer. The
  // list of requests was empty up to here, so it must now hold this one alone.
  auto estimate = svc.estimateShipping("");
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->cart_subtotal, 100);
  EXPECT_EQ(sent(), std::vector<std::string>{"POST shipping/estimate.php {}"});
}

TEST_F(ServiceTest, ShopErrorsComeBackUnchangedWithoutSimulation) {
  // The reply has status 200, so the failure lies only in ok being false. The shop's own words
  // must survive in the error text.
  shop.reply("cart/add.php", 200, R"({"ok":false,"error":"out of stock"})");
  auto added = make().addToCart("P1", 1);
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find("out of stock"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::testing
