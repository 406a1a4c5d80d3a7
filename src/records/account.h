// What the account area of the shop API answers: the profile, e-vouchers
// and the store balance; and the changes to the profile and the sign-in
// credentials a caller fills in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "records/codes.h"

namespace tarvo::api {

using json::field;

struct ProfileUser {
  std::string email, name, phone, address, member_since;
  static constexpr auto fields() {
    return std::tuple{
        field("email", &ProfileUser::email, "sign-in email"), field("name", &ProfileUser::name, "full name"),
        field("phone", &ProfileUser::phone, "phone number"), field("address", &ProfileUser::address, "profile address"),
        field("member_since", &ProfileUser::member_since, "date the account was opened")};
  }
};

struct profileResponse {
  bool ok = false;
  ProfileUser user;  // an absent user still prints as an object of empty texts
  static constexpr auto fields() {
    return std::tuple{field("ok", &profileResponse::ok, codes::kOk),
                      field("user", &profileResponse::user, "the signed-in customer")};
  }
};

struct Evoucher {
  std::string nov, kategori, kategori_label;
  double nilai = 0;
  std::string nilai_formatted;
  int64_t jumlah = 0, used = 0;
  int64_t remaining_usage = 0;  // negative: unlimited
  std::optional<double> limit;
  std::optional<std::string> start;
  std::optional<std::string> expire;  // absent or empty: never expires
  std::string policy;
  std::optional<std::string> pg;
  static constexpr auto fields() {
    return std::tuple{field("nov", &Evoucher::nov, "voucher number"),
                      field("kategori", &Evoucher::kategori, "voucher kind code"),
                      field("kategori_label", &Evoucher::kategori_label, "voucher kind, in words"),
                      field("nilai", &Evoucher::nilai, "value: whole rupiah, or a percentage for percentage kinds"),
                      field("nilai_formatted", &Evoucher::nilai_formatted, "value as the shop writes it (Rp or %)"),
                      field("jumlah", &Evoucher::jumlah, "uses granted; 0: unlimited"),
                      field("used", &Evoucher::used, "uses so far"),
                      field("remaining_usage", &Evoucher::remaining_usage, "uses left; negative: unlimited"),
                      field("limit", &Evoucher::limit, "largest discount in whole rupiah; null: no limit"),
                      field("start", &Evoucher::start, "first valid date; null: valid now"),
                      field("expire", &Evoucher::expire, "last valid date; null: never expires"),
                      field("policy", &Evoucher::policy, "terms, free text"),
                      field("pg", &Evoucher::pg, "payment method it is limited to; null: any")};
  }
};

struct evouchersResponse {
  bool ok = false;
  int64_t count = 0;  // as the shop counts them; the text output trusts it over the list
  std::optional<std::vector<Evoucher>> evouchers;
  static constexpr auto fields() {
    return std::tuple{field("ok", &evouchersResponse::ok, codes::kOk),
                      field("count", &evouchersResponse::count, "active vouchers, as the shop counts them"),
                      field("evouchers", &evouchersResponse::evouchers, "the active vouchers")};
  }
};

struct BalanceMovement {
  double nilai = 0;
  std::string action, action_label, date, note;
  static constexpr auto fields() {
    return std::tuple{field("nilai", &BalanceMovement::nilai, "amount in whole rupiah"),
                      field("action", &BalanceMovement::action, "movement code"),
                      field("action_label", &BalanceMovement::action_label, "movement, in words"),
                      field("date", &BalanceMovement::date, "when"),
                      field("note", &BalanceMovement::note, "free text")};
  }
};

struct balanceResponse {
  bool ok = false;
  double current_balance = 0;
  int64_t history_count = 0;
  std::optional<std::vector<BalanceMovement>> history;
  static constexpr auto fields() {
    return std::tuple{field("ok", &balanceResponse::ok, codes::kOk),
                      field("current_balance", &balanceResponse::current_balance,
                            "store balance in whole rupiah, usable at checkout"),
                      field("history_count", &balanceResponse::history_count, "movements, as the shop counts them"),
                      field("history", &balanceResponse::history, "past movements, newest first")};
  }
};

// Profile details to change; every one is sent, an empty one as "".
struct ProfileChange {
  std::string name, address, province, city, postal_code, phone, telp, fax;
};

// Sign-in details to change; every one is sent, an empty one as "".
struct CredentialsChange {
  std::string current_password, new_password, new_email;
};

}  // namespace tarvo::api
