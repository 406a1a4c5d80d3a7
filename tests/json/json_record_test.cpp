// Records decoded from shop answers and written back as JSON output.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/record.h"
#include "json/schema.h"

namespace tarvo::json {
namespace {

using ::testing::HasSubstr;

// The tuple from fields() is what decode, toJson and schemaOf work from, so a member left out of
// it is neither read nor written. Its order is the order of the output.
struct Line {
  std::string kode;
  int64_t qty = 0;
  double harga = 0;
  static constexpr auto fields() {
    // The third argument is a description. It appears in the schema beside the type of qty and
    // never in the JSON the record writes.
    return std::tuple{field("kode", &Line::kode), field("qty", &Line::qty, "pieces"), field("harga", &Line::harga)};
  }
};

// Brings together the member kinds the tests need: plain values, a nested record, optional
// containers, an optional number, raw JSON, and two members omitted when empty.
struct Order {
  std::string noinv;
  bool paid = false;
  Line first;
  // The optional keeps two states apart: an absent list prints as null, a list that was sent empty
  // prints as [].
  std::optional<std::vector<Line>> lines;
  std::optional<std::map<std::string, std::string>> specs;
  std::optional<double> discount;
  // A default nlohmann::json is null, so without input this prints null. As it may hold any value,
  // its schema is the empty object.
  nlohmann::json extra;
  std::string note;
  int64_t points = 0;
  static constexpr auto fields() {
    return std::tuple{field("noinv", &Order::noinv),
                      field("paid", &Order::paid),
                      field("first", &Order::first),
                      field("lines", &Order::lines),
                      field("specs", &Order::specs),
                      field("discount", &Order::discount),
                      field("extra", &Order::extra),
                      field("note", &Order::note, Omit::WhenEmpty, "free text"),
                      field("points", &Order::points, Omit::WhenEmpty)};
  }
};

// A Status converts to true when it holds an error. Text that does not parse returns before
// decode, leaving the order untouched; members the document lacks keep what the order held before
// the call.
Status decodeText(const std::string& text, Order& order) {
  nlohmann::json document;
  if (auto err = parse(text, document)) return err;
  return decode(document, order);
}

// What a default Order prints. The keys note and points are missing because both are declared
// Omit::WhenEmpty and hold "" and 0.
const char* const kEmptyOrder =
    "{\n"
    "  \"noinv\": \"\",\n"
    "  \"paid\": false,\n"
    "  \"first\": {\n"
    "    \"kode\": \"\",\n"
    "    \"qty\": 0,\n"
    "    \"harga\": 0\n"
    "  },\n"
    "  \"lines\": null,\n"
    "  \"specs\": null,\n"
    "  \"discount\": null,\n"
    "  \"extra\": null\n"
    "}";

TEST(Record, DecodesAndWritesBackInFieldOrder) {
  struct Case {
    const char* name;
    const char* input;
    std::string output;
  };
  const Case cases[] = {
      {"absent members print their empty values; omittable ones vanish", "{}", kEmptyOrder},
      {"null is the same as absent",
       R"({"noinv": null, "paid": null, "first": null, "lines": null, "specs": null, "discount": null,
           "extra": null, "note": null, "points": null})",
       kEmptyOrder},
      {"present but empty containers stay empty containers",
       R"({"lines": [], "specs": {}, "extra": {}, "discount": 0, "note": "", "points": 0})",
       "{\n"
       "  \"noinv\": \"\",\n"
       "  \"paid\": false,\n"
       "  \"first\": {\n"
       "    \"kode\": \"\",\n"
       "    \"qty\": 0,\n"
       "    \"harga\": 0\n"
       "  },\n"
       "  \"lines\": [],\n"
       "  \"specs\": {},\n"
       "  \"discount\": 0,\n"
       "  \"extra\": {}\n"
       "}"},
      {"every member, input order and unknown keys ignored, map keys ascending",
       R"({"points": 7, "note": "rush & <fragile>", "extra": {"z": [1.0, null], "a": "x"}, "discount": 0.5,
           "specs": {"b": "2", "a": "1", "B": "0"},
           "lines": [{"kode": "P-1", "qty": 2, "harga": 1250000}, {"kode": "P-2"}],
           "first": {"kode": "P-1", "qty": 9223372036854775807, "harga": 1e300, "stok": "24"},
           "paid": true, "noinv": "INV/1", "ignored": {"deep": [1]}})",
       "{\n"
       "  \"noinv\": \"INV/1\",\n"
       "  \"paid\": true,\n"
       "  \"first\": {\n"
       "    \"kode\": \"P-1\",\n"
       "    \"qty\": 9223372036854775807,\n"
       "    \"harga\": 1e+300\n"
       "  },\n"
       "  \"lines\": [\n"
       "    {\n"
       "      \"kode\": \"P-1\",\n"
       "      \"qty\": 2,\n"
       "      \"harga\": 1250000\n"
       "    },\n"
       "    {\n"
       "      \"kode\": \"P-2\",\n"
       "      \"qty\": 0,\n"
       "      \"harga\": 0\n"
       "    }\n"
       "  ],\n"
       "  \"specs\": {\n"
       "    \"B\": \"0\",\n"
       "    \"a\": \"1\",\n"
       "    \"b\": \"2\"\n"
       "  },\n"
       "  \"discount\": 0.5,\n"
       "  \"extra\": {\n"
       "    \"a\": \"x\",\n"
       "    \"z\": [\n"
       "      1,\n"
       "      null\n"
       "    ]\n"
       "  },\n"
       "  \"note\": \"rush \\u0026 \\u003cfragile\\u003e\",\n"
       "  \"points\": 7\n"
       "}"},
      {"numbers at the edges of their types",
       R"({"first": {"qty": -9223372036854775808, "harga": 18446744073709551616}, "discount": 1e-7})",
       "{\n"
       "  \"noinv\": \"\",\n"
       "  \"paid\": false,\n"
       "  \"first\": {\n"
       "    \"kode\": \"\",\n"
       "    \"qty\": -9223372036854775808,\n"
       "    \"harga\": 18446744073709552000\n"
       "  },\n"
       "  \"lines\": null,\n"
       "  \"specs\": null,\n"
       "  \"discount\": 1e-7,\n"
       "  \"extra\": null\n"
       "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh order for each case: decoding leaves absent members alone, so values from an earlier
    // case would show up in the next output.
    Order order;
    Status err = decodeText(c.input, order);
    // The message after << is evaluated only when the assertion fails, so err is dereferenced only
    // when it holds an error.
    ASSERT_FALSE(err) << err->text();
    EXPECT_EQ(toJson(order), c.output);
  }
}

// The schema of what a record writes: a member left out when empty is not
// required, an optional one may be null, any JSON value is any value, and a
// field's description goes with its property.
TEST(Record, SchemaSaysWhatTheOutputHolds) {
  // Used twice below: as the schema of the nested member first, and as the items of lines.
  const nlohmann::json line = nlohmann::json::parse(R"({"type":"object","required":["kode","qty","harga"],
      "properties":{"kode":{"type":"string"},"qty":{"type":"integer","description":"pieces"},
                    "harga":{"type":"number"}}})");
  nlohmann::json nullable_lines = {{"type", {"array", "null"}}, {"items", line}};
  // nlohmann makes an object of a brace list only if each element is a pair starting with a
  // string. So {{"type", "string"}} is an object, while {"array", "null"} stays a list of two type
  // names.
  const nlohmann::json expected = {
      {"type", "object"},
      {"required", {"noinv", "paid", "first", "lines", "specs", "discount", "extra"}},
      {"properties",
       {{"noinv", {{"type", "string"}}},
        {"paid", {{"type", "boolean"}}},
        {"first", line},
        {"lines", nullable_lines},
        {"specs", {{"type", {"object", "null"}}, {"additionalProperties", {{"type", "string"}}}}},
        {"discount", {{"type", {"number", "null"}}}},
        {"extra", nlohmann::json::object()},
        {"note", {{"type", "string"}, {"description", "free text"}}},
        {"points", {{"type", "integer"}}}}}};
  // Key order inside objects does not affect this comparison, but "required" is an array and has
  // to follow the order of fields().
  EXPECT_EQ(schemaOf<Order>(), expected);
}

// Starts from members that already hold values, since with a default Order a kept value and a
// reset one would look the same.
TEST(Record, NullKeepsAMemberItsValue) {
  Order order;
  order.noinv = "INV/9";
  order.lines = std::vector<Line>{{"A", 1, 2}};
  ASSERT_FALSE(decodeText(R"({"noinv": null, "lines": null})", order));
  EXPECT_EQ(order.noinv, "INV/9");
  EXPECT_FALSE(order.lines.has_value());  // an optional becomes absent
}

// JSON has no NaN. The whole record yields an empty string, which cannot be mistaken for output
// because even an empty record would print its braces.
TEST(Record, NoOutputForANumberWithoutJsonForm) {
  Line line{"A", 1, std::nan("")};
  EXPECT_EQ(toJson(line), "");
  // Only harga changes, which shows that the NaN alone held back the output.
  line.harga = 1;
  EXPECT_EQ(toJson(line, Layout::Compact), R"({"kode":"A","qty":1,"harga":1})");
}

TEST(Record, RefusesValuesOfTheWrongType) {
  struct Case {
    const char* input;
    const char* path;
    const char* wanted;
  };
  // An integer must be written as one, so 7.0 is refused although it is whole. 9223372036854775808
  // is one above the int64_t maximum and must be refused rather than wrap to a negative number.
  // Paths run from the outermost member inwards with indexes from 0: in lines[1].kode the first
  // element is fine and the second is not.
  const Case cases[] = {
      {R"({"noinv": 5})", "noinv", "string"},
      {R"({"paid": "yes"})", "paid", "boolean"},
      {R"({"paid": 1})", "paid", "boolean"},
      {R"({"first": {"qty": 7.9}})", "first.qty", "integer"},
      {R"({"first": {"qty": 7.0}})", "first.qty", "integer"},
      {R"({"first": {"qty": true}})", "first.qty", "integer"},
      {R"({"first": {"qty": "2"}})", "first.qty", "integer"},
      {R"({"first": {"qty": 9223372036854775808}})", "first.qty", "integer"},
      {R"({"first": {"qty": -9223372036854775809}})", "first.qty", "integer"},
      {R"({"first": {"qty": 1e300}})", "first.qty", "integer"},
      {R"({"first": {"harga": "1000"}})", "first.harga", "number"},
      {R"({"first": []})", "first", "object"},
      {R"({"lines": {}})", "lines", "list"},
      {R"({"lines": [{"kode": "A"}, {"kode": 1}]})", "lines[1].kode", "string"},
      {R"({"specs": {"a": 1}})", "specs.a", "string"},
      {R"({"discount": "0.5"})", "discount", "number"},
      {"[]", "", "object"},
      {"\"order\"", "", "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Order order;
    Status err = decodeText(c.input, order);
    ASSERT_TRUE(err);
    // An empty path marks a document that is itself no object, so there is no member name to look
    // for and only the wanted type is checked.
    if (*c.path) {
      EXPECT_THAT(err->text(), HasSubstr(std::string("\"") + c.path + "\""));
    }
    EXPECT_THAT(err->text(), HasSubstr(std::string("into a value of type ") + c.wanted));
  }
  Order order;
  // The full wording is pinned once, including the refused value 7.9; the loop above checks only
  // the path and the type.
  EXPECT_EQ(decodeText(R"({"first": {"qty": 7.9}})", order)->text(),
            R"(json: cannot decode number 7.9 for "first.qty" into a value of type integer)");
}

TEST(Parse, ReportsBrokenDocumentsWithoutThrowing) {
  // In order: an unclosed object, text after the value, a trailing comma, a byte that is not
  // UTF-8, a number beyond the range of a double, and nesting 100,000 deep.
  const std::string cases[] = {
      "{", "{} x", R"({"a": 1,})", "\"\xff\"", R"({"harga": 1e400})", std::string(100000, '['),
  };
  for (const auto& text : cases) {
    // Cut to 20 characters so that a failure does not print 100,000 brackets.
    SCOPED_TRACE(text.substr(0, 20));
    nlohmann::json out;
    Status err = parse(text, out);
    ASSERT_TRUE(err);
    EXPECT_NE(err->text(), "");
    // nlohmann's exception messages begin with this tag; the text handed to users must not carry
    // it.
    EXPECT_EQ(err->text().find("[json.exception"), std::string::npos);
  }
}

TEST(Parse, EmptyInputIsAnUnexpectedEnd) {
  // Whitespace alone counts as empty input and gets the same message.
  for (const char* text : {"", " \n\t"}) {
    nlohmann::json out;
    Status err = parse(text, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text(), "unexpected end of JSON input");
  }
}

// The counterpart of the 100,000 brackets refused above: the depth limit must still let 200 levels
// through.
TEST(Parse, AcceptsDeepButSaneNesting) {
  nlohmann::json out;
  EXPECT_FALSE(parse(std::string(200, '[') + std::string(200, ']'), out));
}

}  // namespace
}  // namespace tarvo::json
