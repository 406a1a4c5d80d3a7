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

namespace tarvo::api {

using json::field;

struct CompareAiContext {
  std::string goal, language;
  std::optional<std::vector<std::string>> interpretation_rules;
  static constexpr auto fields() {
    return std::tuple{field("goal", &CompareAiContext::goal), field("language", &CompareAiContext::language),
                      field("interpretation_rules", &CompareAiContext::interpretation_rules)};
  }
};

struct ComparedProduct {
  std::string id, name, brand, type;
  double price = 0;
  std::string status, status_text;
  std::optional<std::vector<std::string>> specs_summary;
  std::optional<std::map<std::string, std::string>> specifications;
  static constexpr auto fields() {
    return std::tuple{field("id", &ComparedProduct::id),
                      field("name", &ComparedProduct::name),
                      field("brand", &ComparedProduct::brand),
                      field("type", &ComparedProduct::type),
                      field("price", &ComparedProduct::price),
                      field("status", &ComparedProduct::status),
                      field("status_text", &ComparedProduct::status_text),
                      field("specs_summary", &ComparedProduct::specs_summary),
                      field("specifications", &ComparedProduct::specifications)};
  }
};

struct compareResponse {
  bool ok = false;
  std::string title;
  int64_t product_count = 0;
  std::optional<std::vector<std::string>> spec_keys;  // display order
  std::optional<CompareAiContext> ai_context;
  std::string ai_explanation_prompt, ai_explanation_prompt_en;
  std::optional<std::map<std::string, nlohmann::json>> ai_summary_facts;
  std::optional<std::vector<ComparedProduct>> products;
  static constexpr auto fields() {
    return std::tuple{field("ok", &compareResponse::ok),
                      field("title", &compareResponse::title),
                      field("product_count", &compareResponse::product_count),
                      field("spec_keys", &compareResponse::spec_keys),
                      field("ai_context", &compareResponse::ai_context),
                      field("ai_explanation_prompt", &compareResponse::ai_explanation_prompt),
                      field("ai_explanation_prompt_en", &compareResponse::ai_explanation_prompt_en),
                      field("ai_summary_facts", &compareResponse::ai_summary_facts),
                      field("products", &compareResponse::products)};
  }
};

}  // namespace tarvo::api
