// A shop answer through the client's decoding path: parse, decode into
// records of every member kind, write back as JSON, redact for the audit
// log. Decoding may fail; nothing may crash, and what decoded must write.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/parse.h"
#include "json/record.h"
#include "redact/redact.h"

namespace {

using tarvo::json::field;

struct Card {
  std::string id;
  double price = 0;
  int64_t stock = 0;
  bool active = false;
  std::optional<std::vector<std::string>> specs;
  std::optional<std::map<std::string, std::string>> attributes;
  static constexpr auto fields() {
    using tarvo::json::Omit;
    return std::tuple{field("id", &Card::id),       field("price", &Card::price),
                      field("stock", &Card::stock), field("active", &Card::active),
                      field("specs", &Card::specs), field("attributes", &Card::attributes, Omit::WhenEmpty)};
  }
};

struct Answer {
  bool ok = false;
  std::string error;
  int64_t page = 0;
  std::optional<std::vector<Card>> results;
  std::optional<Card> product;
  std::optional<std::map<std::string, double>> totals;
  nlohmann::json extra;
  static constexpr auto fields() {
    return std::tuple{field("ok", &Answer::ok),           field("error", &Answer::error),
                      field("page", &Answer::page),       field("results", &Answer::results),
                      field("product", &Answer::product), field("totals", &Answer::totals),
                      field("extra", &Answer::extra)};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json document;
  if (tarvo::json::parse(text, document)) return 0;
  (void)tarvo::redact::SanitizeValue(document);
  Answer answer;
  if (tarvo::json::decode(document, answer)) return 0;
  (void)tarvo::json::toJson(answer);
  (void)tarvo::redact::SanitizeValue(answer);
  return 0;
}
