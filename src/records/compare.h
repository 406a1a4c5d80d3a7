// What the shop answers for two to four products side by side, with the
// material it prepares for a downstream AI agent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

using json::field;

// The two strings start out empty, while interpretation_rules is optional, so a list that is null
// stays distinct from a list with no rules in it. Test it before reading through it.
struct CompareAiContext {
  std::string goal, language;
  std::optional<std::vector<std::string>> interpretation_rules;
  // Each entry ties a JSON name to a pointer to the member that holds it, with a description for
  // readers of the schema. The table is static and constexpr, so it can be read without an object.
  // A member added to the struct needs its own entry here, or the table will not mention it.
  static constexpr auto fields() {
    return std::tuple{
        field("goal", &CompareAiContext::goal, "what the comparison is for"),
        field("language", &CompareAiContext::language, "language of the texts"),
        field("interpretation_rules", &CompareAiContext::interpretation_rules, "how to read the comparison")};
  }
};

struct ComparedProduct {
  std::string id, name, brand, type;
  // A double also holds a fractional price, unlike the integer harga of PumpProduct, and still
  // represents whole rupiah exactly up to 2^53.
  double price = 0;
  std::string status, status_text;
  std::optional<std::vector<std::string>> specs_summary;
  // A std::map iterates in ascending key order, so "Weight" comes after "Power" whatever the shop
  // meant. To show the rows as intended, walk compareResponse::spec_keys and look each name up
  // here with find, since nothing in these types guarantees that a product has every key.
  std::optional<std::map<std::string, std::string>> specifications;
  static constexpr auto fields() {
    return std::tuple{field("id", &ComparedProduct::id, "product code"),
                      field("name", &ComparedProduct::name, "product name"),
                      field("brand", &ComparedProduct::brand, "brand"),
                      field("type", &ComparedProduct::type, "model or type"),
                      field("price", &ComparedProduct::price, "price in whole rupiah"),
                      field("status", &ComparedProduct::status, codes::kStockStatus),
                      field("status_text", &ComparedProduct::status_text, "stock status in words (Indonesian)"),
                      field("specs_summary", &ComparedProduct::specs_summary, "a few key specifications"),
                      field("specifications", &ComparedProduct::specifications, "specification name to value")};
  }
};

struct compareResponse {
  bool ok = false;
  std::string title;
  // A number read from the answer, not computed from products. Use the size of the products list,
  // once it is known to be there, to bound a loop or an index.
  int64_t product_count = 0;
  std::optional<std::vector<std::string>> spec_keys;  // display order
  std::optional<CompareAiContext> ai_context;
  std::string ai_explanation_prompt, ai_explanation_prompt_en;
  // The values are generic JSON because a fact may be a string, a number or something nested.
  // Check the type before calling get, which throws when the value does not convert.
  std::optional<std::map<std::string, nlohmann::json>> ai_summary_facts;
  std::optional<std::vector<ComparedProduct>> products;
  static constexpr auto fields() {
    return std::tuple{
        field("ok", &compareResponse::ok, codes::kOk),
        field("title", &compareResponse::title, "comparison title"),
        field("product_count", &compareResponse::product_count, "products compared"),
        field("spec_keys", &compareResponse::spec_keys, "specification names, in display order"),
        field("ai_context", &compareResponse::ai_context, "guidance for an AI reader; null when none"),
        field("ai_explanation_prompt", &compareResponse::ai_explanation_prompt,
              "a prompt to explain the comparison (Indonesian)"),
        field("ai_explanation_prompt_en", &compareResponse::ai_explanation_prompt_en, "the same in English"),
        field("ai_summary_facts", &compareResponse::ai_summary_facts,
              "facts the shop drew from the comparison, by name"),
        field("products", &compareResponse::products, "the products, in the order asked")};
  }
};

}  // namespace tarvo::api
