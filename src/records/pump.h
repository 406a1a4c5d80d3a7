// The pump advisor's six answers, and the shop's recommendation for them.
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

// The value keys of the six answers; all are sent, as strings.
struct PumpAnswers {
  std::string source_type;
  std::string water_depth_bucket;
  std::string building_need;
  std::string head_height_bucket;
  std::string power_capacity;  // "900", not a number
  std::string priority;
};

struct PumpRecommendation {
  std::string type, title, subtitle;
  static constexpr auto fields() {
    return std::tuple{field("type", &PumpRecommendation::type), field("title", &PumpRecommendation::title),
                      field("subtitle", &PumpRecommendation::subtitle)};
  }
};

struct PumpProduct {
  std::string kode, nama, merk, tipe;
  int64_t harga = 0;  // whole rupiah: a fractional price fails the decoding
  std::string url;
  static constexpr auto fields() {
    return std::tuple{field("kode", &PumpProduct::kode),   field("nama", &PumpProduct::nama),
                      field("merk", &PumpProduct::merk),   field("tipe", &PumpProduct::tipe),
                      field("harga", &PumpProduct::harga), field("url", &PumpProduct::url)};
  }
};

struct pumpAdvisorResponse {
  bool ok = false;
  std::optional<std::map<std::string, nlohmann::json>> answers;
  std::optional<std::map<std::string, nlohmann::json>> normalized_answers;
  std::optional<PumpRecommendation> main_recommendation;
  std::optional<std::vector<std::string>> summary;
  std::string electrical_note;
  std::optional<std::vector<std::string>> warnings;
  std::optional<std::vector<std::string>> notes;
  std::string cta_tag_url;
  std::optional<std::vector<PumpProduct>> matched_products;
  static constexpr auto fields() {
    return std::tuple{field("ok", &pumpAdvisorResponse::ok),
                      field("answers", &pumpAdvisorResponse::answers),
                      field("normalized_answers", &pumpAdvisorResponse::normalized_answers),
                      field("main_recommendation", &pumpAdvisorResponse::main_recommendation),
                      field("summary", &pumpAdvisorResponse::summary),
                      field("electrical_note", &pumpAdvisorResponse::electrical_note),
                      field("warnings", &pumpAdvisorResponse::warnings),
                      field("notes", &pumpAdvisorResponse::notes),
                      field("cta_tag_url", &pumpAdvisorResponse::cta_tag_url),
                      field("matched_products", &pumpAdvisorResponse::matched_products)};
  }
};

}  // namespace tarvo::api
