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
#include "records/codes.h"

namespace tarvo::api {

using json::field;

// The value keys of the six answers; all are sent, as strings.
struct PumpAnswers {
  // The members start out empty and nothing in this struct checks them, so whoever fills it in
  // must supply all six keys. It has no fields() table either: a new question needs more than a
  // new member here.
  std::string source_type;
  std::string water_depth_bucket;
  std::string building_need;
  std::string head_height_bucket;
  std::string power_capacity;  // "900", not a number
  std::string priority;
};

// The type is a code meant for programs, while title and subtitle are texts meant for the reader.
struct PumpRecommendation {
  std::string type, title, subtitle;
  static constexpr auto fields() {
    return std::tuple{field("type", &PumpRecommendation::type, "recommended pump type code"),
                      field("title", &PumpRecommendation::title, "recommendation"),
                      field("subtitle", &PumpRecommendation::subtitle, "why, in short")};
  }
};

// The JSON names are the shop's Indonesian ones and the members repeat them, so the English
// meaning is found only in the descriptions. Renaming a member leaves the JSON alone; changing the
// quoted name changes what is read.
struct PumpProduct {
  std::string kode, nama, merk, tipe;
  int64_t harga = 0;  // whole rupiah: a fractional price fails the decoding
  std::string url;
  static constexpr auto fields() {
    return std::tuple{field("kode", &PumpProduct::kode, "product code"),
                      field("nama", &PumpProduct::nama, "product name"),
                      field("merk", &PumpProduct::merk, "brand"),
                      field("tipe", &PumpProduct::tipe, "model or type"),
                      field("harga", &PumpProduct::harga, "price in whole rupiah"),
                      field("url", &PumpProduct::url, "product page")};
  }
};

struct pumpAdvisorResponse {
  bool ok = false;
  // A map of generic values, so neither the set of keys nor their types are fixed here. Iteration
  // follows the key names, not the order of the questions, and a value's type should be checked
  // before get<std::string>(), which throws on a number.
  std::optional<std::map<std::string, nlohmann::json>> answers;
  // Comparing this with answers, key by key, shows where the shop took an answer differently from
  // the way it was sent.
  std::optional<std::map<std::string, nlohmann::json>> normalized_answers;
  // Independent of matched_products: either one may be null while the other is present, so each
  // needs its own test.
  std::optional<PumpRecommendation> main_recommendation;
  std::optional<std::vector<std::string>> summary;
  std::string electrical_note;
  // May be null as well as empty, so a heading should be shown only when the list exists and has
  // at least one entry.
  std::optional<std::vector<std::string>> warnings;
  std::optional<std::vector<std::string>> notes;
  std::string cta_tag_url;
  std::optional<std::vector<PumpProduct>> matched_products;
  static constexpr auto fields() {
    return std::tuple{
        field("ok", &pumpAdvisorResponse::ok, codes::kOk),
        field("answers", &pumpAdvisorResponse::answers, "the answers as sent"),
        field("normalized_answers", &pumpAdvisorResponse::normalized_answers, "the answers as the shop read them"),
        field("main_recommendation", &pumpAdvisorResponse::main_recommendation, "the recommendation; null when none"),
        field("summary", &pumpAdvisorResponse::summary, "points of the recommendation"),
        field("electrical_note", &pumpAdvisorResponse::electrical_note, "note on the electrical supply"),
        field("warnings", &pumpAdvisorResponse::warnings, "warnings"),
        field("notes", &pumpAdvisorResponse::notes, "notes"),
        field("cta_tag_url", &pumpAdvisorResponse::cta_tag_url, "page listing matching pumps"),
        field("matched_products", &pumpAdvisorResponse::matched_products, "pumps that fit")};
  }
};

}  // namespace tarvo::api
