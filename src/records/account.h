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

namespace tarvo::api {

using json::field;

struct ProfileUser {
  std::string email, name, phone, address, member_since;
  static constexpr auto fields() {
    return std::tuple{field("email", &ProfileUser::email), field("name", &ProfileUser::name),
                      field("phone", &ProfileUser::phone), field("address", &ProfileUser::address),
                      field("member_since", &ProfileUser::member_since)};
  }
};

struct profileResponse {
  bool ok = false;
  ProfileUser user;  // an absent user still prints as an object of empty texts
  static constexpr auto fields() {
    return std::tuple{field("ok", &profileResponse::ok), field("user", &profileResponse::user)};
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
    return std::tuple{field("nov", &Evoucher::nov),
                      field("kategori", &Evoucher::kategori),
                      field("kategori_label", &Evoucher::kategori_label),
                      field("nilai", &Evoucher::nilai),
                      field("nilai_formatted", &Evoucher::nilai_formatted),
                      field("jumlah", &Evoucher::jumlah),
                      field("used", &Evoucher::used),
                      field("remaining_usage", &Evoucher::remaining_usage),
                      field("limit", &Evoucher::limit),
                      field("start", &Evoucher::start),
                      field("expire", &Evoucher::expire),
                      field("policy", &Evoucher::policy),
                      field("pg", &Evoucher::pg)};
  }
};

struct evouchersResponse {
  bool ok = false;
  int64_t count = 0;  // as the shop counts them; the text output trusts it over the list
  std::optional<std::vector<Evoucher>> evouchers;
  static constexpr auto fields() {
    return std::tuple{field("ok", &evouchersResponse::ok), field("count", &evouchersResponse::count),
                      field("evouchers", &evouchersResponse::evouchers)};
  }
};

struct BalanceMovement {
  double nilai = 0;
  std::string action, action_label, date, note;
  static constexpr auto fields() {
    return std::tuple{field("nilai", &BalanceMovement::nilai), field("action", &BalanceMovement::action),
                      field("action_label", &BalanceMovement::action_label), field("date", &BalanceMovement::date),
                      field("note", &BalanceMovement::note)};
  }
};

struct balanceResponse {
  bool ok = false;
  double current_balance = 0;
  int64_t history_count = 0;
  std::optional<std::vector<BalanceMovement>> history;
  static constexpr auto fields() {
    return std::tuple{field("ok", &balanceResponse::ok), field("current_balance", &balanceResponse::current_balance),
                      field("history_count", &balanceResponse::history_count),
                      field("history", &balanceResponse::history)};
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
