// The small text rules every command shares: error masking, terminal-safe
// shop text, printed lines, amounts, query escaping and stock wording.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "api/query.h"
#include "memory_stream.h"
#include "ui/format.h"
#include "ui/output.h"

namespace tarvo {
namespace {

using namespace std::string_literals;

// Feeds fixed inputs to the text helpers and compares the exact strings they return. The Printer
// test joins several of them: it prints shop text and errors into memory streams and expects
// masking, visible control characters and colour codes together. Two tests reach beyond plain
// calls: the very long address is masked in a child process, and the Style test changes the
// environment of the test process itself.
TEST(SanitizeErrorMessage, MasksEveryWebAddress) {
  struct Case {
    std::string text;
    std::string masked;
  };
  const Case cases[] = {
      {"https://shop.test/api/v1/cli/search.php failed", "[redacted-url] failed"},
      {R"(Get "https://shop.test/x?q=1&t=abc": context deadline exceeded)",
       R"(Get "[redacted-url]": context deadline exceeded)"},
      {"from http://a.test/1 to https://b.test/2", "from [redacted-url] to [redacted-url]"},
      {"xhttps://glued.test", "x[redacted-url]"},
      {"https://a.test/x\tnext", "[redacted-url]\tnext"},
      {"https://a.test/x\r\nnext", "[redacted-url]\r\nnext"},
      {"https://a.test/x\fnext", "[redacted-url]\fnext"},
      {"https://a.test/x\vstill", "[redacted-url]"},  // a vertical tab does not end it
      {"HTTPS://shop.test failed", "HTTPS://shop.test failed"},
      {"ftp://shop.test", "ftp://shop.test"},
      {"http:// nothing after", "http:// nothing after"},
      {"no address here", "no address here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::sanitizeErrorMessage(c.text), c.masked) << c.text;
}

// An error text can carry a whole response body from the shop, so a
// megabyte-long address must be masked like a short one. Run in a child:
// a crash here must not take the other tests down with it.
TEST(SanitizeErrorMessageDeathTest, MasksAVeryLongAddress) {
  std::string body = "HTTP 502: <a href=\"https://shop.test/" + std::string(1 << 20, 'a') + "\">retry</a>";
  // The child reports the comparison through its exit status, 0 for a match. _Exit ends it at
  // once, without running the exit handlers inherited from the test program.
  EXPECT_EXIT(std::_Exit(ui::sanitizeErrorMessage(body) == "HTTP 502: <a href=\"[redacted-url]\">retry</a>" ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST(Safe, ShowsControlCharactersAndBrokenBytes) {
  struct Case {
    // A std::string, not a char pointer, because one case holds a NUL byte; its literal needs the
    // s suffix to keep what follows the NUL.
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"two\nlines\tand tab", "two\nlines\tand tab"},
      {"café 日本 👍🏽 \u2028", "café 日本 👍🏽 \u2028"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"bell\a cr\r nul\0 del\x7f"s, "bell\\x07 cr\\x0d nul\\x00 del\\x7f"},
      {"c1 csi \u009b2J and \u0080 \u009f", "c1 csi \\u009b2J and \\u0080 \\u009f"},
      {"stray \x9b lead \xc3", "stray \\x9b lead \\xc3"},
      // Text that reads backwards: embeddings, overrides, isolates and their ends.
      {"a\u202ab\u202ec\u2066d\u2069e", "a\\u202ab\\u202ec\\u2066d\\u2069e"},
      {"just outside \u2029\u202f\u2065\u206a", "just outside \u2029\u202f\u2065\u206a"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::safe(c.text), c.shown) << c.text;
}

TEST(Printers, WriteTheirLinesWithShopTextMadeSafeAndColourOnlyWhenWanted) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*print)(ui::Printer&);
    std::string out, err;              // coloured
    std::string plain_out, plain_err;  // with colour turned off
  };
  // Raw escape bytes in the expected text are the printer's own colour codes; those that came with
  // the text appear spelled out. Errors go to the second stream and leave the first empty, and the
  // other two do the reverse.
  const Case cases[] = {
      {"section", [](ui::Printer& p) { p.PrintSection("Cart\x1b]0;owned\a"); },
       "\n\33[1;36m=== Cart\\x1b]0;owned\\x07 ===\33[0m\n", "", "\n=== Cart\\x1b]0;owned\\x07 ===\n", ""},
      {"success", [](ui::Printer& p) { p.PrintSuccess("Added\x9b"); }, "\33[32mAdded\\x9b\33[0m\n", "", "Added\\x9b\n",
       ""},
      {"error with an address",
       [](ui::Printer& p) { p.PrintError(Error("Post \"https://shop.test/api/v1/cli/cart/add.php\": EOF")); }, "",
       "\33[31mError: Post \"[redacted-url]\": EOF\33[0m\n", "", "Error: Post \"[redacted-url]\": EOF\n"},
      {"error with terminal controls", [](ui::Printer& p) { p.PrintError(Error("bad\x1b[2Jname")); }, "",
       "\33[31mError: bad\\x1b[2Jname\33[0m\n", "", "Error: bad\\x1b[2Jname\n"},
      {"error without text", [](ui::Printer& p) { p.PrintError(Error("")); }, "", "\33[31mError: \33[0m\n", "",
       "Error: \n"},
  };
  for (const Case& c : cases) {
    for (bool color : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (color ? " in colour" : " plain"));
      // New streams for each run, so that the coloured output does not carry over into the plain
      // one.
      testing::MemoryStream out, err;
      ui::Printer printer(out.file(), err.file(), ui::Style{.color = color});
      c.print(printer);
      EXPECT_EQ(out.text(), color ? c.out : c.plain_out);
      EXPECT_EQ(err.text(), color ? c.err : c.plain_err);
    }
  }
}

TEST(Style, FollowsTheColourOptOutsOfTheEnvironment) {
  struct Case {
    const char* no_color;  // nullptr: unset
    const char* term;
    bool color;
  };
  // Colour goes off when NO_COLOR has a non-empty value or TERM is "dumb". An empty NO_COLOR
  // counts as unset, and a missing TERM leaves colour on.
  const Case cases[] = {
      {nullptr, "xterm-256color", true}, {"", "xterm", true},      {"1", "xterm", false},
      {nullptr, "dumb", false},          {nullptr, nullptr, true}, {"yes", "dumb", false},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value == nullptr)
        ::unsetenv(name);
      else
        ::setenv(name, value, 1);
    };
    set("NO_COLOR", c.no_color);
    set("TERM", c.term);
    // The failure text swaps null for "(unset)", as a null char pointer must not be streamed.
    EXPECT_EQ(ui::Style::FromEnvironment().color, c.color)
        << (c.no_color ? c.no_color : "(unset)") << " " << (c.term ? c.term : "(unset)");
  }
  ::unsetenv("NO_COLOR");
}

TEST(FormatRupiah, GroupsThousandsAndCutsTheFraction) {
  struct Case {
    double amount;
    const char* text;
  };
  // The fraction is dropped towards zero, not rounded: 999999.99 gives 999.999 and -999.9 gives
  // -999. The sign is not counted when grouping, so -123456 has no dot after the minus, and -0.5,
  // cut to zero, loses its sign.
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {1234.56, "1.234"},
      {250000, "250.000"},
      {999999.99, "999.999"},
      {1000000, "1.000.000"},
      {2500000, "2.500.000"},
      {12345678901.9, "12.345.678.901"},
      {1e15, "1.000.000.000.000.000"},
      {-999.9, "-999"},
      {-5000, "-5.000"},
      {-123456, "-123.456"},
      {-250000, "-250.000"},
      {-2500000, "-2.500.000"},
      {-0.5, "0"},
      {-0.0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::formatRupiah(c.amount), c.text) << c.text;
}

// Unlike formatRupiah, this one rounds: 1234.56 becomes 1235 here and 1.234 there.
TEST(Rupiah, WholeRupiahWithoutGrouping) {
  struct Case {
    double amount;
    const char* text;
  };
  // Halves go to the even neighbour.
  const Case cases[] = {{0, "Rp 0"},   {2500000, "Rp 2500000"}, {0.5, "Rp 0"},      {1.5, "Rp 2"},
                        {2.5, "Rp 2"}, {1234.56, "Rp 1235"},    {-5000, "Rp -5000"}};
  for (const Case& c : cases) EXPECT_EQ(ui::rupiah(c.amount), c.text) << c.text;
}

TEST(EscapeQuery, KeepsUnreservedBytesOnly) {
  struct Case {
    std::string value;
    std::string escaped;
  };
  // A space becomes a plus sign, so a real plus must become %2B to stay distinct. Other bytes are
  // escaped one at a time in upper-case hex: é is two bytes in UTF-8 and gives %C3%A9, and a NUL
  // byte gives %00 without ending the value.
  const Case cases[] = {
      {"", ""},
      {"Pompa-air_2.0~x", "Pompa-air_2.0~x"},
      {"pompa air  celup", "pompa+air++celup"},
      {"a&b=c?d#e", "a%26b%3Dc%3Fd%23e"},
      {"100% + 1/2", "100%25+%2B+1%2F2"},
      {"kran\tair\n", "kran%09air%0A"},
      {"café", "caf%C3%A9"},
      {"\xff\x00"s, "%FF%00"},
  };
  for (const Case& c : cases) EXPECT_EQ(api::escapeQuery(c.value), c.escaped) << c.value;
}

TEST(MapProductStatus, NamesTheKnownCodesOnly) {
  struct Case {
    const char* code;
    const char* shown;
  };
  // Codes match exactly, with case and spaces counting: "KS" is translated, while "ks" and " 24"
  // come back unchanged, as does an unknown code such as "PO".
  const Case cases[] = {{"24", "In Stock"}, {"R1", "In Stock"}, {"KS", "Out of Stock"}, {"ks", "ks"},
                        {"r1", "r1"},       {" 24", " 24"},     {"PO", "PO"},           {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ui::mapProductStatus(c.code), c.shown) << c.code;
}

}  // namespace
}  // namespace tarvo
