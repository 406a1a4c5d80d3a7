/*
 * Turns six multiple-choice answers about a building's water supply into a kind of pump, advice in
 * Indonesian and up to four matching products. read_answers resolves each answer to a row of the
 * option tables, choose_kind picks the pump from source and depth, and match_products filters the
 * stocked products by suction, head, flow and power. The remaining functions word the result from
 * the same rows. Nothing is kept between requests, and the database is only read.
 */
#include <algorithm>
#include <span>
#include <vector>

#include "api.h"
#include "catalogue.h"
#include "sqlite_db.h"

namespace tarvo::shop {
namespace {

constexpr size_t kMaxMatches = 4;
constexpr double kTapPressureHeadM = 5;  // pressure wanted at the highest tap
constexpr double kPipeLossHeadM = 5;     // friction in a house's pipes
// The deepest water level given to a shallow-well pump. Depth rows of 5, 7 and 9 m stay within it,
// and the 9 m row also brings a warning.
constexpr double kShallowSuctionLimitM = 9;

// `key` is what the client sends, `label` is what the reply's sentences show and `value` is what
// the calculations use.
struct Option {
  std::string_view key;
  std::string_view label;
  double value;  // metres, litres per minute or watts, by question
};

struct Question {
  const char* field;
  std::span<const Option> options;
};

// Only the keys and labels matter in this table; the 0 fills a slot that no calculation reads.
constexpr Option kSources[] = {
    {"sumur_gali", "Sumur gali", 0},
    {"sumur_bor", "Sumur bor", 0},
    {"pdam", "PDAM / air kota", 0},
    {"tandon_bawah", "Penampungan / tandon bawah", 0},
    {"tandon_atas", "Tandon atas / toren", 0},
};
// Each value is the deep end of its range, so "6-7 m" counts as 7. The open-ended last row must
// stay above 18, since choose_kind tells the submersible case by that.
constexpr Option kDepths[] = {
    {"lte_5m", "<= 5 m", 5},   {"6_7m", "6-7 m", 7},      {"8_9m", "8-9 m", 9},     {"10_12m", "10-12 m", 12},
    {"13_15m", "13-15 m", 15}, {"16_18m", "16-18 m", 18}, {"gt_18m", "> 18 m", 25},
};
// The values are litres per minute, the least flow a product must deliver to match.
constexpr Option kNeeds[] = {
    {"rumah_1lt_1km", "Rumah 1 lantai, 1 kamar mandi", 15},
    {"rumah_2lt_2_3km", "Rumah 2 lantai, 2-3 kamar mandi", 25},
    {"kos_kecil", "Kos / kontrakan kecil (<=10 kamar)", 30},
    {"kos_besar_ruko", "Kos / kontrakan besar (>10 kamar) atau ruko/usaha", 40},
};
// As with depth, the upper end of the range is used, and the open-ended row counts as 15 m.
constexpr Option kHeads[] = {
    {"lte_5m", "<= 5 m", 5},
    {"6_10m", "6-10 m", 10},
    {"gt_10m", "> 10 m", 15},
};
// The value is the largest pump the supply carries while the house runs
// its other appliances and the motor draws its starting current.
constexpr Option kPowers[] = {
    {"450", "450 W", 150},    {"900", "900 W", 350},        {"1300", "1300 W", 550},
    {"2200", "2200 W", 1000}, {"gt_2200", ">2200 W", 2000},
};
constexpr Option kPriorities[] = {
    {"hemat_listrik", "Hemat listrik", 0},
    {"tekanan_kuat", "Tekanan air kuat", 0},
    {"awet", "Umur pakai awet / jarang rewel", 0},
    {"tidak_yakin", "Saya tidak yakin, yang penting tidak salah pilih", 0},
};

// The order is part of the contract: read_answers fills Answers by position, so moving a row here
// means moving the struct's members as well.
constexpr Question kQuestions[] = {
    {"source_type", kSources},      {"water_depth_bucket", kDepths}, {"building_need", kNeeds},
    {"head_height_bucket", kHeads}, {"power_capacity", kPowers},     {"priority", kPriorities},
};

enum class Kind { shallow, jet, submersible, booster };

// `kat` selects the product category in the database, `tag` ends the link in the reply, and the
// other texts go out as they are.
struct KindInfo {
  Kind kind;
  const char* type;
  const char* kat;
  const char* title;
  const char* tag;
  const char* note;
};

// Each Kind needs a row, because choose_kind dereferences its search result without testing for
// the end.
constexpr KindInfo kKinds[] = {
    {Kind::shallow, "sumur_dangkal", "POMDKL", "Pompa Sumur Dangkal (Non-Jet)", "pompa-sumur-dangkal",
     "Gunakan pipa hisap minimal 1 inci dengan foot valve yang rapat agar pancingan tidak hilang."},
    {Kind::jet, "jet_pump", "POMJET", "Pompa Jet Pump Sumur Dalam", "pompa-jet-sumur-dalam",
     "Pompa jet memakai dua pipa ke dalam sumur: pipa hisap dan pipa tekan menuju ejector."},
    {Kind::submersible, "submersible", "POMSBM", "Pompa Submersible (Satelit)", "pompa-submersible",
     "Pompa satelit dipasang di dalam air; siapkan panel kontrol dan kabel sepanjang kedalaman pemasangan."},
    {Kind::booster, "booster", "POMBST", "Pompa Booster / Pendorong Otomatis", "pompa-booster",
     "Pasang pompa pendorong setelah tandon atau meteran, dengan katup satu arah di sisi masuk."},
};

// Points into the static option tables, so nothing is owned or freed. The members are null until
// read_answers has succeeded.
struct Answers {
  const Option* source;
  const Option* depth;
  const Option* need;
  const Option* head;
  const Option* power;
  const Option* priority;
};

// Matches the whole key, including its case; nullptr means the client sent something outside the
// table.
const Option* find_option(std::span<const Option> options, const std::string& key) {
  const auto it = std::find_if(options.begin(), options.end(), [&key](const Option& o) { return o.key == key; });
  return it == options.end() ? nullptr : &*it;
}

// For the power question this gives "450, 900, 1300, 2200, gt_2200", built from the table so the
// message follows any change to it.
std::string allowed_keys(std::span<const Option> options) {
  std::string text;
  for (const Option& o : options) text += (text.empty() ? "" : ", ") + std::string(o.key);
  return text;
}

// Stops at the first missing or unknown answer and returns its message. `answers` is written only
// after all six have been resolved.
std::optional<std::string> read_answers(const Json& body, Answers& answers) {
  Fields fields(body);
  const Option* chosen[std::size(kQuestions)] = {};
  for (size_t i = 0; i < std::size(kQuestions); ++i) {
    const Question& q = kQuestions[i];
    const std::string key = trim(fields.required_text(q.field));
    if (fields.error()) return fields.error();
    chosen[i] = find_option(q.options, key);
    if (!chosen[i]) {
      return std::string("invalid ") + q.field + " '" + key + "'; use one of: " + allowed_keys(q.options);
    }
  }
  answers = {chosen[0], chosen[1], chosen[2], chosen[3], chosen[4], chosen[5]};
  // A roof tank feeds by gravity and mains water arrives under pressure:
  // there is no water level to lift from.
  if (answers.source->key == "tandon_atas" || answers.source->key == "pdam") answers.depth = &kDepths[0];
  return std::nullopt;
}

// True for the sources with no water level to lift from; it selects the booster and keeps the
// depth out of the texts.
bool without_lift(const Answers& a) { return a.source->key == "tandon_atas" || a.source->key == "pdam"; }

const KindInfo& choose_kind(const Answers& a) {
  // Jet is what remains between the two limits: the 12, 15 and 18 m rows. The source is tested
  // first because its depth row is only a placeholder.
  Kind kind = Kind::jet;
  if (without_lift(a))
    kind = Kind::booster;
  else if (a.depth->value > 18)
    kind = Kind::submersible;
  else if (a.depth->value <= kShallowSuctionLimitM)
    kind = Kind::shallow;
  return *std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const KindInfo& k) { return k.kind == kind; });
}

// A submersible must push water up from its depth, so with 25 m of depth and a 10 m tap it needs
// 25 + 10 + 5 + 5 = 45 m. The other kinds need 10 + 5 = 15 m for that tap, and for shallow and jet
// pumps the depth is checked against the suction rating instead.
double required_head(const Answers& a, const KindInfo& kind) {
  const double lift = kind.kind == Kind::submersible ? a.depth->value : 0;
  return lift + a.head->value + kTapPressureHeadM + (kind.kind == Kind::submersible ? kPipeLossHeadM : 0);
}

struct Candidate {
  std::string kode, name, brand, type, warranty;
  int64_t price = 0, popularity = 0;
  double watt = 0, suction = 0, head = 0, flow = 0;
};

// Reads the products of one category, leaving out those with status KS. Ordering by kode gives a
// fixed base order, which the stable sort later keeps for equal products.
std::vector<Candidate> candidates(Database& db, const char* kat) {
  Statement rows = db.query(
      "SELECT p.kode, p.name, p.brand, p.type, p.price, p.popularity, "
      "  (SELECT value FROM product_specs s WHERE s.kode = p.kode AND s.name = 'Garansi'), "
      "  (SELECT value FROM product_ratings r WHERE r.kode = p.kode AND r.rating = ?2), "
      "  (SELECT value FROM product_ratings r WHERE r.kode = p.kode AND r.rating = ?3), "
      "  (SELECT value FROM product_ratings r WHERE r.kode = p.kode AND r.rating = ?4), "
      "  (SELECT value FROM product_ratings r WHERE r.kode = p.kode AND r.rating = ?5) "
      "FROM products p WHERE p.kat = ?1 AND p.status <> 'KS' ORDER BY p.kode",
      kat, kRatingWatt, kRatingSuction, kRatingHead, kRatingFlow);
  std::vector<Candidate> found;
  while (rows.next()) {
    // The column numbers are not in sequence here: the warranty is column 6 but comes before price
    // and popularity in Candidate. Columns 7 to 10 are the ratings for watt, suction, head and
    // flow, in the order they are bound.
    found.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(6), rows.integer(4),
                     rows.integer(5), rows.real(7), rows.real(8), rows.real(9), rows.real(10)});
  }
  return found;
}

void order_by_priority(std::vector<Candidate>& list, std::string_view priority) {
  // Compares the exact warranty text, so any other wording, even a longer term, ranks as 0.
  const auto warranty_rank = [](const Candidate& c) {
    return c.warranty == "2 tahun" ? 2 : c.warranty == "1 tahun" ? 1 : 0;
  };
  std::stable_sort(list.begin(), list.end(), [&](const Candidate& a, const Candidate& b) {
    if (priority == "hemat_listrik") return a.watt < b.watt;
    if (priority == "tekanan_kuat") return a.head > b.head;
    // Between equal warranties the dearer product comes first.
    if (priority == "awet") {
      return warranty_rank(a) != warranty_rank(b) ? warranty_rank(a) > warranty_rank(b) : a.price > b.price;
    }
    // Reached for tidak_yakin, the one priority not handled above.
    return a.popularity > b.popularity;
  });
}

struct Match {
  std::vector<Candidate> products;
  bool power_relaxed = false;
};

// Filters first, then sorts, then cuts, so the products kept are the best ones by the customer's
// priority.
Match match_products(Database& db, const Answers& a, const KindInfo& kind) {
  const double head = required_head(a, kind);
  const bool needs_suction = kind.kind != Kind::booster;
  const auto fits = [&](const Candidate& c, bool check_power) {
    // A booster is not held to a suction depth. The other kinds must reach the full value of the
    // depth row: 7 m for "6-7 m".
    return (!needs_suction || c.suction >= a.depth->value) && c.head >= head && c.flow >= a.need->value &&
           (!check_power || c.watt <= a.power->value);
  };
  const std::vector<Candidate> all = candidates(db, kind.kat);
  Match match;
  // The second pass drops the power limit and runs only if the first found nothing. If it finds
  // nothing either, power_relaxed is still true with an empty list, so warnings tests both.
  for (bool check_power : {true, false}) {
    std::copy_if(all.begin(), all.end(), std::back_inserter(match.products),
                 [&](const Candidate& c) { return fits(c, check_power); });
    if (!match.products.empty()) break;
    match.power_relaxed = true;
  }
  order_by_priority(match.products, a.priority->key);
  if (match.products.size() > kMaxMatches) match.products.resize(kMaxMatches);
  return match;
}

// Cuts off the fraction, so 25.0 prints as "25"; to_string on the double itself would give
// "25.000000".
std::string number(double value) { return std::to_string(static_cast<long long>(value)); }

std::vector<std::string> summary_lines(const Answers& a) {
  std::string source = "Sumber air: " + std::string(a.source->label);
  // The depth is left out for a roof tank or mains water, where read_answers has put in a
  // substitute row.
  if (!without_lift(a)) source += ", muka air sekitar " + std::string(a.depth->label) + " dari pompa";
  return {source, "Kebutuhan: " + std::string(a.need->label) + " (sekitar " + number(a.need->value) + " liter/menit)",
          "Tinggi toren / titik tertinggi: " + std::string(a.head->label) + " dari posisi pompa",
          "Daya listrik terpasang: " + std::string(a.power->label), "Prioritas: " + std::string(a.priority->label)};
}

std::string electrical_note(const Answers& a) {
  // The open-ended row has no upper limit to quote, so it gets its own sentence. The others name
  // their pump limit: 900 W installed gives about 350 W.
  if (a.power->key == "gt_2200") {
    return "Daya di atas 2200 W cukup untuk pompa rumah tangga mana pun; gunakan MCB dan kabel yang sesuai dengan daya "
           "pompa.";
  }
  return "Dengan daya " + std::string(a.power->label) + ", pilih pompa maksimal sekitar " + number(a.power->value) +
         " W agar listrik tidak turun saat pompa menyala bersamaan dengan peralatan lain.";
}

// The conditions are independent, so several warnings can appear together, in this order.
std::vector<std::string> warnings(const Answers& a, const KindInfo& kind, const Match& match) {
  std::vector<std::string> list;
  // choose_kind gives shallow only up to this same limit, so the test singles out the 8-9 m row.
  if (kind.kind == Kind::shallow && a.depth->value >= kShallowSuctionLimitM) {
    list.push_back(
        "Kedalaman 8-9 m sudah di batas daya hisap pompa sumur dangkal; saat kemarau muka air bisa turun, "
        "pertimbangkan pompa jet.");
  }
  if (a.source->key == "pdam") {
    list.push_back("Jangan menyedot langsung dari pipa PDAM; tampung dulu di tandon, lalu dorong dengan pompa.");
  }
  if (a.source->key == "sumur_gali" && kind.kind == Kind::submersible) {
    list.push_back(
        "Sumur gali lebih dari 18 m: pastikan pompa satelit digantung dengan tali baja tahan karat dan tidak menyentuh "
        "dasar sumur.");
  }
  if ((kind.kind == Kind::jet || kind.kind == Kind::submersible) && a.power->key == "450") {
    list.push_back("Daya 450 W tidak cukup untuk pompa jet atau satelit; naikkan daya listrik ke minimal 900 W.");
  }
  // 350 takes in the two smallest supplies, the 450 W and 900 W rows.
  if (a.need->key == "kos_besar_ruko" && a.power->value <= 350) {
    list.push_back(
        "Kebutuhan air besar dengan daya listrik kecil: gunakan toren besar agar pompa tidak bekerja terus-menerus.");
  }
  // With no products at all the next warning applies instead, since this one speaks of products
  // listed below it.
  if (match.power_relaxed && !match.products.empty()) {
    list.push_back("Tidak ada pompa yang cocok dalam batas daya " + std::string(a.power->label) +
                   "; produk di bawah membutuhkan daya lebih besar.");
  }
  if (match.products.empty()) {
    list.push_back("Belum ada produk siap kirim yang cocok; hubungi tim teknis Lumendra untuk pesanan khusus.");
  }
  return list;
}

std::string subtitle(const Answers& a, const KindInfo& kind) {
  std::string text = "Untuk kebutuhan sekitar " + number(a.need->value) + " liter/menit";
  if (!without_lift(a)) text += " dari muka air " + std::string(a.depth->label);
  // A booster behind a roof tank gets no head figure, but one for mains water does: with a 10 m
  // tap the text ends in "minimal 15 m".
  if (kind.kind != Kind::booster || a.source->key == "pdam") {
    text += " dengan tinggi dorong minimal " + number(required_head(a, kind)) + " m";
  }
  return text + ".";
}

// Echoes the answers as they were sent, before trimming, so the client can compare them with the
// normalized ones.
Json answers_json(const Json& body) {
  Json echoed = Json::object();
  for (const Question& q : kQuestions) {
    const auto it = body.find(q.field);
    echoed[q.field] = it == body.end() ? Json(nullptr) : *it;
  }
  return echoed;
}

// suction_depth_m is 0 without a lift, even though water_depth_bucket then holds the substitute
// lte_5m row.
Json normalized_json(const Answers& a, const KindInfo& kind) {
  return {{"source_type", a.source->key},
          {"water_depth_bucket", a.depth->key},
          {"building_need", a.need->key},
          {"head_height_bucket", a.head->key},
          {"power_capacity", a.power->key},
          {"priority", a.priority->key},
          {"suction_depth_m", without_lift(a) ? 0 : static_cast<int64_t>(a.depth->value)},
          {"head_height_m", static_cast<int64_t>(a.head->value)},
          {"required_head_m", static_cast<int64_t>(required_head(a, kind))},
          {"flow_need_lpm", static_cast<int64_t>(a.need->value)},
          {"max_pump_watt", static_cast<int64_t>(a.power->value)}};
}

Json matched_json(const Match& match, const std::string& web_base) {
  Json list = Json::array();
  for (const Candidate& c : match.products) {
    list.push_back({{"kode", c.kode},
                    {"nama", c.name},
                    {"merk", c.brand},
                    {"tipe", c.type},
                    {"harga", c.price},
                    {"url", web_base + "/produk/" + c.kode}});
  }
  return list;
}

// Only a bad answer is refused, with 400. Finding no product is still a success: the advice is
// sent with an empty matched_products and a warning.
Reply recommend(ShopContext& context, const ApiRequest& request) {
  Answers answers{};
  if (auto problem = read_answers(request.body, answers)) return failure(400, *problem);
  const KindInfo& kind = choose_kind(answers);
  const Match match = match_products(context.db, answers, kind);
  const std::string& web = context.settings.web_base;
  return success(
      {{"answers", answers_json(request.body)},
       {"normalized_answers", normalized_json(answers, kind)},
       {"main_recommendation", {{"type", kind.type}, {"title", kind.title}, {"subtitle", subtitle(answers, kind)}}},
       {"summary", summary_lines(answers)},
       {"electrical_note", electrical_note(answers)},
       {"warnings", warnings(answers, kind, match)},
       {"notes",
        {kind.note, "Pasang pompa di tempat kering, teduh dan berventilasi.",
         "Rekomendasi ini perkiraan; tim teknis Lumendra dapat membantu memastikan pilihan pompa."}},
       {"cta_tag_url", web + "/tag/" + kind.tag},
       {"matched_products", matched_json(match, web)}});
}

// Open to callers who are not signed in, so the handler must not rely on request.caller.
constexpr Route kRoutes[] = {
    {"POST", "pump/recommend.php", Access::anyone, recommend},
};

}  // namespace

std::span<const Route> pump_routes() { return kRoutes; }

}  // namespace tarvo::shop
