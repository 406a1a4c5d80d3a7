/*
 * Holds the shop's fixed lookup tables as compile-time arrays and answers searches over them. The
 * span getters expose whole tables, while the find functions scan linearly and return a pointer
 * into those static arrays, or null when nothing matches, so a result stays valid for the life of
 * the program and is not to be freed. A city name is trimmed, stripped of its prefix, compared
 * with the city table and then with the aliases, which lead back through find_city.
 */
#include "reference_data.h"

#include <algorithm>
#include <cctype>

namespace tarvo::shop {
namespace {

constexpr Province kProvinces[] = {
    {11, "Aceh"},
    {12, "Sumatera Utara"},
    {13, "Sumatera Barat"},
    {14, "Riau"},
    {16, "Sumatera Selatan"},
    {18, "Lampung"},
    {31, "DKI Jakarta"},
    {32, "Jawa Barat"},
    {33, "Jawa Tengah"},
    {34, "DI Yogyakarta"},
    {35, "Jawa Timur"},
    {36, "Banten"},
    {51, "Bali"},
    {52, "Nusa Tenggara Barat"},
    {61, "Kalimantan Barat"},
    {63, "Kalimantan Selatan"},
    {64, "Kalimantan Timur"},
    {71, "Sulawesi Utara"},
    {73, "Sulawesi Selatan"},
    {81, "Maluku"},
    {91, "Papua"},
};

// The third value has to be an id in kProvinces. The fourth is the zone, 1 to 5, that a courier's
// rates are listed by: Medan is in zone 3, so JNE's third rate, 24000 per kg, applies.
constexpr City kCities[] = {
    {151, "Jakarta Barat", 31, 1},
    {152, "Jakarta Pusat", 31, 1},
    {153, "Jakarta Selatan", 31, 1},
    {154, "Jakarta Timur", 31, 1},
    {155, "Jakarta Utara", 31, 1},
    {78, "Bogor", 32, 1},
    {115, "Depok", 32, 1},
    {54, "Bekasi", 32, 1},
    {455, "Tangerang", 36, 1},
    {457, "Tangerang Selatan", 36, 1},
    {23, "Bandung", 32, 2},
    {109, "Cirebon", 32, 2},
    {402, "Serang", 36, 2},
    {399, "Semarang", 33, 2},
    {445, "Surakarta", 33, 2},
    {501, "Yogyakarta", 34, 2},
    {444, "Surabaya", 35, 2},
    {255, "Malang", 35, 2},
    {114, "Denpasar", 51, 3},
    {21, "Bandar Lampung", 18, 3},
    {327, "Palembang", 16, 3},
    {278, "Medan", 12, 3},
    {318, "Padang", 13, 3},
    {350, "Pekanbaru", 14, 3},
    {276, "Mataram", 52, 3},
    {8, "Banda Aceh", 11, 4},
    {365, "Pontianak", 61, 4},
    {19, "Balikpapan", 64, 4},
    {387, "Samarinda", 64, 4},
    {35, "Banjarmasin", 63, 4},
    {254, "Makassar", 73, 4},
    {267, "Manado", 71, 4},
    {17, "Ambon", 81, 5},
    {157, "Jayapura", 91, 5},
};

// What people write for a city the table names otherwise; a province or
// region alone means its main city.
constexpr struct {
  std::string_view name;
  // Has to exist in kCities: find_city_by_name passes it to find_city, and a stale id would make a
  // known alias an unknown city.
  int kota_id;
} kCityAliases[] = {
    {"Jakarta", 152}, {"DKI Jakarta", 152}, {"DKI", 152},        {"Jakpus", 152},
    {"Jakbar", 151},  {"Jaksel", 153},      {"Jaktim", 154},     {"Jakut", 155},
    {"Jogja", 501},   {"Yogya", 501},       {"Jogjakarta", 501}, {"DI Yogyakarta", 501},
    {"DIY", 501},     {"Solo", 445},        {"Tangsel", 457},    {"Bali", 114},
};

// Named in the refusal of an unknown city.
constexpr int kSuggestedCities[] = {152, 23, 444, 501, 114, 254};

// Rates and days run from zone 1 to 5, and a zone with rate 0 has an empty days text to match. GTS
// bills at least 10 kg, so 3 kg in zone 1 comes to 10 x 3500 = 35000. Insuring goods worth 1000000
// with JNE costs 20 basis points, 2000, plus the fee of 5000.
constexpr Courier kCouriers[] = {
    {"LMD", "Kurir Lumendra (Jabodetabek)", {6000, 0, 0, 0, 0}, {"1 hari", "", "", "", ""}, 1, 500, 0, 0},
    {"JNE",
     "JNE Reguler",
     {9000, 14000, 24000, 38000, 65000},
     {"1-2 hari", "2-3 hari", "3-5 hari", "4-6 hari", "6-9 hari"},
     1,
     70,
     20,
     5000},
    {"JNEYES", "JNE YES", {18000, 26000, 42000, 0, 0}, {"1 hari", "1 hari", "1-2 hari", "", ""}, 1, 30, 20, 5000},
    {"JNT",
     "J&T Express",
     {8500, 13000, 23000, 37000, 62000},
     {"1-2 hari", "2-3 hari", "3-5 hari", "4-7 hari", "6-10 hari"},
     1,
     50,
     25,
     0},
    {"SICEPAT",
     "SiCepat REG",
     {8000, 12500, 22000, 36000, 60000},
     {"1-2 hari", "2-3 hari", "3-4 hari", "4-6 hari", "7-10 hari"},
     1,
     50,
     30,
     0},
    {"POS",
     "POS Indonesia Kilat Khusus",
     {8000, 12000, 21000, 33000, 52000},
     {"2-3 hari", "2-4 hari", "4-6 hari", "5-8 hari", "7-12 hari"},
     1,
     30,
     24,
     2000},
    {"GTS",
     "GTS Kargo Darat",
     {3500, 5000, 9000, 14000, 25000},
     {"2-3 hari", "3-5 hari", "5-8 hari", "7-12 hari", "10-16 hari"},
     10,
     2000,
     30,
     0},
};

// Account numbers are text so that leading zeros, as in the last two entries, survive.
constexpr BankAccount kBankAccounts[] = {
    {"BCA", "5270318888", "PT Lumendra Teknik Indonesia"},
    {"Mandiri", "1230009876543", "PT Lumendra Teknik Indonesia"},
    {"BNI", "0912345678", "PT Lumendra Teknik Indonesia"},
    {"BRI", "034501000123309", "PT Lumendra Teknik Indonesia"},
};

constexpr Label kOrderStatuses[] = {
    {"O", "Menunggu Pembayaran"},
    {"B", "Menunggu Verifikasi Pembayaran"},
    {"P", "Diproses"},
    {"K", "Dikirim"},
    {"D", "Selesai"},
    {"C", "Dibatalkan"},
    {"T", "Tertunda"},
};

constexpr Label kStockStatuses[] = {
    {"24", "Ready stock, dikirim dalam 24 jam"},
    {"R1", "Ready stock, dikirim 1-2 hari kerja"},
    {"R2", "Stok terbatas, dikirim 2-5 hari kerja"},
    {"PO", "Pre-order, tersedia 2-4 minggu"},
    {"KS", "Stok kosong"},
};

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char can
           // hold, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Narrows the caller's view without copying, so the result must not outlive the original
// characters.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view without_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() > prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix)) {
    // Trimmed again because more blanks can follow the prefix: "Kota   Bandung" gives "Bandung".
    return trimmed(text.substr(prefix.size()));
  }
  return text;
}

}  // namespace

std::span<const Province> provinces() { return kProvinces; }
std::span<const City> cities() { return kCities; }
std::span<const Courier> couriers() { return kCouriers; }
std::span<const BankAccount> bank_accounts() { return kBankAccounts; }
std::span<const Label> order_statuses() { return kOrderStatuses; }
std::span<const Label> stock_statuses() { return kStockStatuses; }

const Province* find_province(int id) {
  const auto* it =
      std::find_if(std::begin(kProvinces), std::end(kProvinces), [id](const Province& p) { return p.id == id; });
  return it == std::end(kProvinces) ? nullptr : it;
}

const City* find_city(int kota_id) {
  const auto* it =
      std::find_if(std::begin(kCities), std::end(kCities), [kota_id](const City& c) { return c.kota_id == kota_id; });
  return it == std::end(kCities) ? nullptr : it;
}

const City* find_city_by_name(std::string_view name) {
  // The inner call runs first, so "Kota " comes off before "Kabupaten ". The difference is lost:
  // "Kota Bogor" and "kabupaten bogor" both find entry 78.
  name = without_prefix(without_prefix(trimmed(name), "Kota "), "Kabupaten ");
  const auto* it = std::find_if(std::begin(kCities), std::end(kCities),
                                [name](const City& c) { return equal_ignoring_case(c.name, name); });
  if (it != std::end(kCities)) return it;
  // Tried only after the table's own names. "Jogja" matches no city, but its alias gives 501,
  // which is Yogyakarta.
  for (const auto& alias : kCityAliases) {
    if (equal_ignoring_case(alias.name, name)) return find_city(alias.kota_id);
  }
  return nullptr;
}

std::string unknown_city_text(std::string_view name) {
  std::string text = "unknown city '" + std::string(trimmed(name)) + "'; we ship to e.g. ";
  for (const int kota_id : kSuggestedCities) {
    // Leaves out the separator before the first city, which works only while that id appears once
    // in the list.
    if (kota_id != kSuggestedCities[0]) text += ", ";
    // Each suggested id has to be in kCities, because the pointer from find_city is used directly.
    text += std::string(find_city(kota_id)->name) + " (" + std::to_string(kota_id) + ")";
  }
  return text;
}

const Courier* find_courier(std::string_view id) {
  id = trimmed(id);
  // Whole ids are compared, so " jne " finds JNE and not JNEYES.
  const auto* it = std::find_if(std::begin(kCouriers), std::end(kCouriers),
                                [id](const Courier& c) { return equal_ignoring_case(c.id, id); });
  return it == std::end(kCouriers) ? nullptr : it;
}

const BankAccount* find_bank(std::string_view bank) {
  bank = trimmed(bank);
  const auto* it = std::find_if(std::begin(kBankAccounts), std::end(kBankAccounts),
                                [bank](const BankAccount& b) { return equal_ignoring_case(b.bank, bank); });
  return it == std::end(kBankAccounts) ? nullptr : it;
}

// Unlike the searches above, this one is case-sensitive and does not trim: "p" finds nothing among
// the order statuses, "P" does.
std::string_view label_for(std::span<const Label> labels, std::string_view code) {
  for (const Label& label : labels) {
    if (label.code == code) return label.text;
  }
  return {};
}

}  // namespace tarvo::shop
