// Tables behind the generated catalogue. Each family yields one product per
// brand and size level; a specification's value grows with the level.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace tarvo::shop {

struct CategoryRow {
  std::string_view kat;
  std::string_view name;
  std::string_view parent;       // empty for a top-level category
  std::string_view code_prefix;  // product codes of top-level categories
};

// `pattern` is either a printf pattern given base + step * level, or a list
// of texts separated by "|" from which the level picks one.
struct SpecRule {
  std::string_view name;
  std::string_view pattern;
  double base = 0;
  double step = 0;
  const char* rating = nullptr;
};

struct Family {
  std::string_view kat;
  std::string_view name;
  std::string_view type_prefix;
  std::string_view brands;  // separated by "|"
  int levels;
  double price_base, price_step;
  double weight_base, weight_step;
  bool warranty;
  std::string_view use;  // one sentence for the description
  std::initializer_list<SpecRule> specs;
};

std::span<const CategoryRow> category_rows();
std::span<const Family> families();

}  // namespace tarvo::shop
