// What reaches the terminal (or a JSON consumer) when the shop or the user
// slips control characters or absurd figures in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override { home.pointAt(shop.baseUrl()); }
  FakeShop shop;
  TarvoHome home;
};

// C0 but line feed, DEL, and NEL, the C1 control the shop sends below.
bool hasRawControl(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
  return text.find("\u0085") != std::string::npos;
}

TEST_F(Terminal, ControlsInShopTextAreShownEscaped) {
  // DEL, NEL (U+0085), RIGHT-TO-LEFT OVERRIDE and a RIGHT-TO-LEFT ISOLATE pair.
  shop.reply("product.php", 200,
             R"({"ok":true,"product":{"id":"TM279","name":"Bor\u007f\u0085 \u202eexe.txt\u2067x\u2069"}})");
  auto json = home.run({"product", "TM279", "--json"});
  EXPECT_NE(json.out.find(R"("name": "Bor\u007f\u0085 )"
                          "\u202e"),
            std::string::npos)
      << json.out;
  EXPECT_FALSE(hasRawControl(json.out));
  auto text = home.run({"product", "TM279"});
  EXPECT_NE(text.out.find(R"(Bor\x7f\u0085 \u202eexe.txt\u2067x\u2069)"), std::string::npos) << text.out;
  const size_t name = text.out.find("Bor");  // the line's colour codes are ours
  EXPECT_FALSE(hasRawControl(text.out.substr(name, text.out.find("\33[0m", name) - name)));
  for (const char* bidi : {"\u202e", "\u2067", "\u2069"}) EXPECT_EQ(text.out.find(bidi), std::string::npos);
}

// Every text of an order's view is shop text: a sequence that would clear
// the screen in any one of them is shown escaped, never sent.
TEST_F(Terminal, EveryTextOfAnOrderIsShownEscaped) {
  const nlohmann::json order = {
      {"ok", true},
      {"order",
       {{"noinv", "INV1"},
        {"date", "2026-01-02"},
        {"status_label", "Dikirim"},
        {"tracking_no", "JNE1"},
        {"grand_total", 1000},
        {"shipping_address", {{"name", "Budi"}, {"address", "Jl. Mawar 1"}, {"city", "Bandung"}}},
        {"items", {{{"name", "Bor"}, {"qty", 1}, {"subtotal", 1000}}}}}}};
  for (const char* field :
       {"/order/noinv", "/order/date", "/order/status_label", "/order/tracking_no", "/order/shipping_address/name",
        "/order/shipping_address/address", "/order/shipping_address/city", "/order/items/0/name"}) {
    SCOPED_TRACE(field);
    nlohmann::json hostile = order;
    hostile[nlohmann::json::json_pointer(field)] = "A\x1b[2J";
    shop.reply("orders.php", 200, hostile.dump());
    auto r = home.run({"orders", "view", "INV1"}, "", {{"NO_COLOR", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("A\\x1b[2J"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
}

TEST_F(Terminal, ParserErrorsShowTheUsersControlCharactersEscaped) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"\x1b]0;X\a"}, std::vector<std::string>{"search", "--\x1b[2J"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = home.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\\x1b"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
}

TEST_F(Terminal, HugeFiguresArePrintedWhole) {
  shop.reply("product.php", 200, R"({"ok":true,"product":{"id":"TM279","price":1e308,"weight_kg":1e308}})");
  auto r = home.run({"product", "TM279"});
  const size_t price = r.out.find("Price: Rp 1");
  const size_t weight = r.out.find(" | Weight: 1");
  ASSERT_NE(price, std::string::npos) << r.out;
  ASSERT_NE(weight, std::string::npos) << r.out;
  EXPECT_EQ(weight - price, std::string("Price: Rp ").size() + 309);
  EXPECT_NE(r.out.find(".00 kg\nStatus: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("kg\n", weight) - weight, std::string(" | Weight: ").size() + 309 + 4);
}

}  // namespace
}  // namespace tarvo::testing
