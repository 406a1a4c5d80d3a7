/*
 * Fills the category, product, specification and rating tables with a generated catalogue.
 * seed_catalogue stores the categories, then walks families, brands and levels; for each
 * combination make_product builds a product from the family's rules and one shared random stream,
 * and the product gets its code just before it is inserted. The shared stream ties the products
 * together: adding, removing or reordering a draw, or changing the order of the families, alters
 * the products that come after.
 */
#include "catalogue.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalogue_families.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

// splitmix64 with a fixed seed: the catalogue must come out identical on
// every machine and every run, or codes in scripts and tests would drift.
class SeededRandom {
 public:
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, so the result runs from 0 up to but
  // not including 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int below(int bound) { return static_cast<int>(next() % static_cast<uint64_t>(bound)); }

 private:
  uint64_t state_ = 0x4C554D454E445241ull;
};

// The parts are views into text, which must outlive them. Text without a separator comes back
// whole, so there is at least one part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool is_choice(const SpecRule& rule) { return rule.pattern.find('|') != std::string_view::npos; }
bool is_numeric(const SpecRule& rule) { return !is_choice(rule) && rule.pattern.find("%.") != std::string_view::npos; }
double value_at(const SpecRule& rule, int level) { return rule.base + rule.step * level; }

std::string spec_text(const SpecRule& rule, int level) {
  if (is_choice(rule)) {
    const auto choices = split(rule.pattern, '|');
    // Levels beyond the list start over: with three choices, level 4 takes index 1.
    return std::string(choices[static_cast<size_t>(level) % choices.size()]);
  }
  char buffer[128];
  // snprintf needs a terminated string, which a string_view does not promise.
  const std::string pattern(rule.pattern);
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), value_at(rule, level));
  return buffer;
}

// Rounds to 500 below a million and to 5000 from there on: 123740 becomes 123500, and 1237400
// becomes 1235000.
int64_t round_rupiah(double amount) {
  const double unit = amount < 1'000'000 ? 500 : 5000;
  return static_cast<int64_t>(std::llround(amount / unit) * unit);
}

double round_weight(double kg) {
  const double unit = kg < 1 ? 0.01 : 0.05;
  return std::round(kg / unit) * unit;
}

// Trims trailing zeros: 2.50 becomes 2.5 kg and 3.00 becomes 3 kg. The trimming stops at the
// decimal point, so 10.00 keeps the zero of 10.
std::string weight_text(double kg) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", kg);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + " kg";
}

std::string type_code(const Family& family, std::string_view brand, int brand_index, int level) {
  std::string code;
  for (char c : brand.substr(0, 2)) code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  code += "-";
  code += family.type_prefix;
  const SpecRule& first = *family.specs.begin();
  // Used when the first spec is not numeric: level 2 of brand 1 gives 31. A numeric spec supplies
  // its own value instead, times ten when below 10, so 3.5 gives 35 and keeps its fraction.
  long model = (level + 1) * 10 + brand_index;
  if (is_numeric(first)) {
    const double v = std::fabs(value_at(first, level));
    model = v >= 10 ? std::lround(v) : std::lround(v * 10);
  }
  return code + std::to_string(model);
}

struct Product {
  std::string kode, name, brand, type, kat, status, description;
  int64_t price = 0, base_price = 0;
  double weight_kg = 0;
  bool is_new = false;
  int64_t popularity = 0, arrival = 0;
  std::vector<std::pair<std::string, std::string>> specs;
  std::vector<std::pair<const char*, double>> ratings;
};

const char* stock_status(double draw) {
  // The limits are cumulative, so the shares are 48, 20, 10, 8 and 14 percent.
  if (draw < 0.48) return "24";
  if (draw < 0.68) return "R1";
  if (draw < 0.78) return "R2";
  if (draw < 0.86) return "PO";
  return "KS";
}

// Needs weight_kg to be set already. The warranty has to stay the last entry, because describe
// reads it with specs.back().
void fill_specs(Product& product, const Family& family, int brand_index, int level) {
  for (const SpecRule& rule : family.specs) {
    product.specs.emplace_back(std::string(rule.name), spec_text(rule, level));
    if (rule.rating) product.ratings.emplace_back(rule.rating, value_at(rule, level));
  }
  product.specs.emplace_back("Berat", weight_text(product.weight_kg));
  if (family.warranty) {
    static constexpr const char* kWarranties[] = {"1 tahun", "6 bulan", "2 tahun", "1 tahun"};
    product.specs.emplace_back("Garansi", kWarranties[(brand_index + level) % 4]);
  }
}

std::string describe(const Product& product, const Family& family) {
  std::string text = std::string(family.use) + " Produk original " + product.brand;
  if (family.warranty) text += " dengan garansi resmi " + product.specs.back().second;
  return text + ". Dikirim dari gudang Lumendra di Jakarta Barat.";
}

void price_product(Product& product, const Family& family, int brand_index, int level, SeededRandom& random) {
  static constexpr double kBrandFactor[] = {1.0, 0.9, 1.15, 0.82};
  const double list =
      (family.price_base + family.price_step * level) * kBrandFactor[brand_index % 4] * (0.95 + 0.1 * random.unit());
  product.base_price = round_rupiah(list);
  product.price = product.base_price;
  // Roughly 22 in 100 products are discounted to between 80 and 94 percent of list, and those draw
  // one more random number than the rest.
  if (random.unit() < 0.22) {
    product.price = round_rupiah(list * (0.80 + 0.14 * random.unit()));
    // Rounding can undo a small discount: a list price of 2000 at 0.93 gives 1860, which rounds
    // back to 2000, so the price is set to 1500.
    if (product.price >= product.base_price) product.price = product.base_price - 500;
  }
}

// The steps depend on each other: the specs need the weight, the name needs the type, and the
// description needs the finished specs. kode stays empty until seed_catalogue assigns it.
Product make_product(const Family& family, std::string_view brand, int brand_index, int level, SeededRandom& random) {
  Product product;
  product.brand = brand;
  product.kat = family.kat;
  product.type = type_code(family, brand, brand_index, level);
  price_product(product, family, brand_index, level, random);
  product.weight_kg = round_weight((family.weight_base + family.weight_step * level) * (0.95 + 0.1 * random.unit()));
  product.status = stock_status(random.unit());
  product.is_new = random.unit() < 0.12;
  // Lower levels and the first brand get a head start: level 0 of 5 adds 750, and the first brand
  // 300 more.
  product.popularity = random.below(4000) + (family.levels - level) * 150 + (brand_index == 0 ? 300 : 0);
  // New products start at 100000, above what the others can reach, so sorting by newest lists them
  // first.
  product.arrival = random.below(100000) + (product.is_new ? 100000 : 0);
  fill_specs(product, family, brand_index, level);
  product.name = std::string(family.name) + " " + spec_text(*family.specs.begin(), level) + " " + product.brand + " " +
                 product.type;
  product.description = describe(product, family);
  return product;
}

// Maps a category to its top-level row, which for a top-level category is its own. Two passes let
// a child be listed before its parent. A parent must itself be top-level, or the entry would be
// null.
std::map<std::string_view, const CategoryRow*> top_categories() {
  std::map<std::string_view, const CategoryRow*> tops;
  for (const CategoryRow& row : category_rows()) {
    if (row.parent.empty()) tops[row.kat] = &row;
  }
  std::map<std::string_view, const CategoryRow*> by_kat;
  for (const CategoryRow& row : category_rows()) {
    by_kat[row.kat] = row.parent.empty() ? &row : tops[row.parent];
  }
  return by_kat;
}

void insert_categories(Database& db) {
  int position = 0;
  for (const CategoryRow& row : category_rows()) {
    // A top-level category is stored with a NULL parent, which is what the category listing
    // matches.
    std::optional<std::string> parent;
    if (!row.parent.empty()) parent = std::string(row.parent);
    db.run("INSERT INTO categories(kat, name, parent, position) VALUES (?1, ?2, ?3, ?4)", row.kat, row.name, parent,
           position++);
  }
}

void insert_product(Database& db, const Product& p) {
  db.run(
      "INSERT INTO products(kode, name, brand, type, kat, price, base_price, status, weight_kg, "
      "description, is_new, popularity, arrival) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      p.kode, p.name, p.brand, p.type, p.kat, p.price, p.base_price, p.status, p.weight_kg, p.description, p.is_new,
      p.popularity, p.arrival);
  // Positions keep the order set by fill_specs, and the first three specs become a card's summary.
  int position = 0;
  for (const auto& [name, value] : p.specs) {
    db.run("INSERT INTO product_specs(kode, position, name, value) VALUES (?1, ?2, ?3, ?4)", p.kode, position++, name,
           value);
  }
  for (const auto& [rating, value] : p.ratings) {
    db.run("INSERT INTO product_ratings(kode, rating, value) VALUES (?1, ?2, ?3)", p.kode, rating, value);
  }
}

}  // namespace

void seed_catalogue(Database& db) {
  insert_categories(db);
  const auto top_of = top_categories();
  std::map<std::string_view, int> next_number;
  SeededRandom random;
  for (const Family& family : families()) {
    const auto brands = split(family.brands, '|');
    const std::string_view prefix = top_of.at(family.kat)->code_prefix;
    for (int brand_index = 0; brand_index < static_cast<int>(brands.size()); ++brand_index) {
      for (int level = 0; level < family.levels; ++level) {
        Product product = make_product(family, brands[brand_index], brand_index, level, random);
        // Numbering runs per prefix, not per category, so categories that share a prefix continue
        // one series of 201, 202 and so on instead of producing the same code twice.
        auto slot = next_number.try_emplace(prefix, 201).first;
        product.kode = std::string(prefix) + std::to_string(slot->second++);
        insert_product(db, product);
      }
    }
  }
}

}  // namespace tarvo::shop
