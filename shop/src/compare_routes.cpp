/*
 * Compares two to four products for a customer and hands the result back as JSON, with ready-made
 * prompts that an AI assistant can explain it from. The `ids` parameter is split into codes, each
 * code is loaded into a `Compared`, and from then on the loaded list is only read: for the
 * specification names shared by all, the price and stock facts, and the prompts in Indonesian and
 * English. One unknown code fails the whole request, so the helpers after loading can rely on a
 * list that is not empty.
 */
#include <algorithm>
#include <vector>

#include "api.h"
#include "catalog_view.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

// The refusal text in `compare` spells these limits out as "2 to 4", so it has to change together
// with them.
constexpr size_t kMinCompared = 2;
constexpr size_t kMaxCompared = 4;

struct Compared {
  std::string id, name, brand, type, status, kat;
  int64_t price = 0;
  std::vector<std::pair<std::string, std::string>> specs;  // in shop order
};

// Pieces that `normalize_code` leaves empty are dropped, so stray commas do no harm; a repeated
// code is kept and counts again.
std::vector<std::string> split_codes(const std::string& ids) {
  std::vector<std::string> codes;
  size_t start = 0;
  while (start <= ids.size()) {
    // The last piece has no comma after it, so its end is clamped to the end of the text. For
    // "A,B" the pieces end at 1 and 3, and `start` then becomes 4, past the size of 3, which ends
    // the loop.
    const size_t comma = std::min(ids.find(',', start), ids.size());
    if (std::string code = normalize_code(ids.substr(start, comma - start)); !code.empty()) {
      codes.push_back(std::move(code));
    }
    start = comma + 1;
  }
  return codes;
}

std::optional<Compared> load(Database& db, const std::string& kode) {
  Statement row = db.query("SELECT kode, name, brand, type, status, kat, price FROM products WHERE kode = ?1", kode);
  if (!row.next()) return std::nullopt;
  // Filled by position: the columns of the SELECT and the members of `Compared` must stay in the
  // same order.
  Compared product{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5), row.integer(6), {}};
  // The order matters beyond display: `shared_keys` takes its order from the first product's list.
  Statement specs = db.query("SELECT name, value FROM product_specs WHERE kode = ?1 ORDER BY position", kode);
  while (specs.next()) product.specs.emplace_back(specs.text(0), specs.text(1));
  return product;
}

bool has_spec(const Compared& product, const std::string& name) {
  return std::any_of(product.specs.begin(), product.specs.end(),
                     [&name](const auto& entry) { return entry.first == name; });
}

// Names every product carries, in the order the first product lists them,
// which is the order the shop groups its specifications in.
std::vector<std::string> shared_keys(const std::vector<Compared>& products) {
  std::vector<std::string> keys;
  for (const auto& [name, value] : products.front().specs) {
    // `name` is a structured binding, which not every language level lets a lambda capture
    // directly, hence the alias `key`.
    if (std::all_of(products.begin(), products.end(), [&key = name](const Compared& p) { return has_spec(p, key); })) {
      keys.push_back(name);
    }
  }
  return keys;
}

// Carries all of the product's specifications, not just the shared ones; those are listed apart
// under `spec_keys`.
Json compared_json(Database& db, const Compared& p) {
  Json specs = Json::object();
  for (const auto& [name, value] : p.specs) specs[name] = value;
  return {{"id", p.id},
          {"name", p.name},
          {"brand", p.brand},
          {"type", p.type},
          {"price", p.price},
          {"status", p.status},
          {"status_text", status_text(p.status)},
          {"specs_summary", specs_summary(db, p.id)},
          {"specifications", std::move(specs)}};
}

std::string joined(const std::vector<Compared>& products, std::string (*part)(const Compared&), const char* separator) {
  std::string text;
  for (const Compared& p : products) {
    // The separator goes in front of every part but the first, so none is left dangling at the
    // end.
    if (!text.empty()) text += separator;
    text += part(p);
  }
  return text;
}

std::string short_label(const Compared& p) { return p.brand + " " + p.type + " (" + p.id + ")"; }

std::string listing_line(const Compared& p) {
  return "- " + p.id + ": " + p.name + ", " + rupiah_text(p.price) + ", stok " + p.status;
}

std::string listing_line_en(const Compared& p) {
  return "- " + p.id + ": " + p.name + ", " + rupiah_text(p.price) + ", stock code " + p.status;
}

// One line per shared name, such as "- Daya: P1 = 125 W; P2 = 250 W;". Since `keys` comes from
// `shared_keys`, each product has a value on each line.
std::string spec_lines(const std::vector<Compared>& products, const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += "- " + key + ":";
    for (const Compared& p : products) {
      for (const auto& [name, value] : p.specs) {
        if (name == key) text += " " + p.id + " = " + value + ";";
      }
    }
    text += "\n";
  }
  return text;
}

// Only shared specifications reach the prompt, so a value that one product alone carries is not
// mentioned. `prompt_en` has the same structure; a change to one usually belongs in both.
std::string prompt_id(const std::vector<Compared>& products, const std::vector<std::string>& keys) {
  return "Anda adalah asisten belanja toko perkakas dan pompa Lumendra. Jelaskan perbandingan produk "
         "berikut kepada pelanggan dalam bahasa Indonesia yang sederhana.\n\nProduk:\n" +
         joined(products, listing_line, "\n") + "\n\nSpesifikasi yang dibandingkan:\n" + spec_lines(products, keys) +
         "\nSebutkan perbedaan terpenting, untuk kebutuhan apa masing-masing produk paling cocok, "
         "dan produk mana yang paling hemat. Jangan mengarang spesifikasi yang tidak tercantum.";
}

std::string prompt_en(const std::vector<Compared>& products, const std::vector<std::string>& keys) {
  return "You are a shopping assistant for Lumendra, a tools and pumps shop. Explain the comparison "
         "of the products below to a customer in plain English.\n\nProducts:\n" +
         joined(products, listing_line_en, "\n") + "\n\nCompared specifications:\n" + spec_lines(products, keys) +
         "\nPoint out the most important differences, which job each product suits best, and which "
         "one is the most economical. Do not invent specifications that are not listed.";
}

Json summary_facts(const std::vector<Compared>& products, const std::vector<std::string>& keys) {
  // Both results are iterators into `products`, which must not be empty. With equal prices the
  // first product counts as cheapest and the last as dearest, and the difference is 0; prices of
  // 300, 500 and 300 give the first product, the second and 200.
  const auto [cheapest, dearest] = std::minmax_element(
      products.begin(), products.end(), [](const Compared& a, const Compared& b) { return a.price < b.price; });
  Json out_of_stock = Json::array();
  Json brands = Json::array();
  for (const Compared& p : products) {
    // Only KS counts as out of stock. A pre-order (PO) or limited (R2) product still leaves
    // `all_in_stock` true.
    if (p.status == "KS") out_of_stock.push_back(p.id);
    // Keeps each brand once, in order of first appearance.
    if (std::find(brands.begin(), brands.end(), p.brand) == brands.end()) brands.push_back(p.brand);
  }
  const bool same_category =
      std::all_of(products.begin(), products.end(), [&](const Compared& p) { return p.kat == products.front().kat; });
  // Entries of a braced list are evaluated from left to right, so `out_of_stock.empty()` is read
  // before the array is moved away in the next entry. Swapping the two would break that.
  return {{"cheapest", {{"id", cheapest->id}, {"price", cheapest->price}}},
          {"most_expensive", {{"id", dearest->id}, {"price", dearest->price}}},
          {"price_difference", dearest->price - cheapest->price},
          {"all_in_stock", out_of_stock.empty()},
          {"out_of_stock", std::move(out_of_stock)},
          {"brands", std::move(brands)},
          {"same_category", same_category},
          {"shared_spec_count", keys.size()}};
}

// Fixed guidance, the same for every comparison. Its meaning of KS has to agree with the test in
// `summary_facts`.
Json ai_context() {
  return {{"goal", "Membantu pelanggan memilih produk yang paling sesuai dari perbandingan ini"},
          {"language", "id"},
          {"interpretation_rules",
           {"Gunakan hanya nilai spesifikasi yang tercantum; tanda '-' berarti data tidak tersedia.",
            "Harga dalam rupiah dan sudah termasuk PPN; ongkos kirim belum termasuk.",
            "Kode stok: 24 dan R1 berarti tersedia, R2 stok terbatas, PO pre-order, KS stok kosong.",
            "Daya listrik lebih besar tidak selalu lebih baik; sesuaikan dengan kebutuhan dan daya "
            "listrik pelanggan."}}};
}

Reply compare(ShopContext& context, const ApiRequest& request) {
  const std::vector<std::string> codes = split_codes(request.param("ids"));
  // Counted after empty pieces are gone and before the database is touched, which also bounds the
  // number of queries a request can cause.
  if (codes.size() < kMinCompared || codes.size() > kMaxCompared) {
    return failure(400, "provide 2 to 4 product ids separated by commas");
  }
  std::vector<Compared> products;
  for (const std::string& code : codes) {
    auto product = load(context.db, code);
    // The code in the message is the normalized one, which may differ from what the client typed.
    if (!product) return failure(404, "product not found: " + code);
    products.push_back(std::move(*product));
  }
  const std::vector<std::string> keys = shared_keys(products);
  Json listed = Json::array();
  for (const Compared& p : products) listed.push_back(compared_json(context.db, p));
  // `products` is read by several entries here, so only the finished `listed` array is moved.
  return success({{"title", "Perbandingan: " + joined(products, short_label, " vs ")},
                  {"product_count", products.size()},
                  {"spec_keys", keys},
                  {"ai_context", ai_context()},
                  {"ai_explanation_prompt", prompt_id(products, keys)},
                  {"ai_explanation_prompt_en", prompt_en(products, keys)},
                  {"ai_summary_facts", summary_facts(products, keys)},
                  {"products", std::move(listed)}});
}

constexpr Route kRoutes[] = {
    {"GET", "compare.php", Access::anyone, compare},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Route> compare_routes() { return kRoutes; }

}  // namespace tarvo::shop
