/*
 * Pins the exact text the JSON writer produces, from single numbers and strings up to whole
 * documents in both layouts. The lower-level checks call formatNumber and appendQuoted directly;
 * the others drive a Writer with value() or with begin and end calls, then look at text() and
 * good(). Tables pair each input with its literal output, so a change in formatting shows up as a
 * text difference.
 */
#include "json/writer.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tarvo::json {
namespace {

TEST(FormatNumber, ShortestFormWithExponentOnlyOutsideTheUsualRange) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {5000, "5000"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {0.0, "0"},
      {-0.0, "-0"},
      // Both ends of the plain range.
      {1e-6, "0.000001"},
      {0.000123, "0.000123"},
      {9.99999999999999e-7, "9.99999999999999e-7"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},  // shortest digits, then zeros
      {9.99999999999999e20, "999999999999999000000"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
    // Reading the text back must give the identical double, so digits may be dropped only when
    // nothing is lost. Since -0.0 == 0.0, only the text comparison above tells the two zeros
    // apart.
    EXPECT_EQ(std::strtod(formatNumber(c.value).c_str(), nullptr), c.value) << c.text << " does not read back";
  }
}

TEST(FormatNumber, NoFormForNonFiniteValues) {
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(formatNumber(v), "");
    // The writer reports a number without a JSON form through good(), which stays false even
    // though the array is closed properly afterwards.
    Writer w(Layout::Compact);
    w.beginArray();
    w.number(v);
    w.endArray();
    EXPECT_FALSE(w.good());
  }
}

TEST(AppendQuoted, EscapesWhatJsonAndHtmlNeed) {
  using namespace std::string_literals;
  // The fields are std::string because one case holds an embedded NUL: the s suffix keeps the
  // literal's full length, where a char pointer would end at "nul".
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"<b>Tom & Jerry</b>", R"("\u003cb\u003eTom \u0026 Jerry\u003c/b\u003e")"},
      {"line\nnext\ttab\rret", R"("line\nnext\ttab\rret")"},
      {"nul\0, bell\a, bs\b, ff\f, esc\x1b, us\x1f"s,
       R"("nul\u0000, bell\u0007, bs\u0008, ff\u000c, esc\u001b, us\u001f")"},
      // Terminals act on DEL and on C1 controls (U+009B is a one-byte CSI).
      {"del\x7f c1 \u0080\u009b\u009f, after \u00a0", R"("del\u007f c1 \u0080\u009b\u009f, after  ")"},
      {"sep\u2028para\u2029", R"("sep\u2028para\u2029")"},
      {"café 日本 👍🏽", "\"café 日本 👍🏽\""},
      // Each byte that starts no well-formed sequence becomes one U+FFFD.
      {"bad\xff", R"("bad\ufffd")"},
      {"cut\xe2\x82", R"("cut\ufffd\ufffd")"},
      {"overlong\xc0\xaf", R"("overlong\ufffd\ufffd")"},
      {"surrogate\xed\xa0\x80", R"("surrogate\ufffd\ufffd\ufffd")"},
      {"beyond\xf4\x90\x80\x80", R"("beyond\ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendQuoted(out, c.text);
    EXPECT_EQ(out, c.quoted);
  }
}

TEST(Writer, IndentsTwoSpacesAndKeepsEmptyContainersTight) {
  const char* document = R"({"a": 1, "b": [1, "x", {}, []], "c": {}, "d": [], "e": {"f": null, "g": [true]}})";
  struct Case {
    Layout layout;
    const char* text;
  };
  const Case cases[] = {
      {Layout::Indented,
       "{\n"
       "  \"a\": 1,\n"
       "  \"b\": [\n"
       "    1,\n"
       "    \"x\",\n"
       "    {},\n"
       "    []\n"
       "  ],\n"
       "  \"c\": {},\n"
       "  \"d\": [],\n"
       "  \"e\": {\n"
       "    \"f\": null,\n"
       "    \"g\": [\n"
       "      true\n"
       "    ]\n"
       "  }\n"
       "}"},
      {Layout::Compact, R"({"a":1,"b":[1,"x",{},[]],"c":{},"d":[],"e":{"f":null,"g":[true]}})"},
  };
  for (const Case& c : cases) {
    Writer w(c.layout);
    w.value(nlohmann::json::parse(document));
    EXPECT_TRUE(w.good());
    EXPECT_EQ(w.text(), c.text);
  }
}

// The parsed object keeps its keys in byte order, so "B" comes before "a". The two long integers
// are the largest uint64 and the smallest int64; going through a double would turn the first into
// 18446744073709551616.
TEST(Writer, GenericValuesKeepTheirNumbersAndSortTheirKeys) {
  Writer w(Layout::Compact);
  w.value(nlohmann::json::parse(
      R"({"z": 5000.0, "a": 1e-7, "m": [18446744073709551615, -9223372036854775808, 1e21, -0.0], "B": "<"})"));
  EXPECT_EQ(w.text(), R"({"B":"\u003c","a":1e-7,"m":[18446744073709551615,-9223372036854775808,1e+21,-0],"z":5000})");
}

}  // namespace
}  // namespace tarvo::json
