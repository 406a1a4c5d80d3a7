// Pieces the command actions share: printing records as JSON, formatting
// amounts, and the common prologue of loading configuration and building a
// client.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/client.h"
#include "config/config.h"
#include "json/record.h"
#include "ui/output.h"

namespace tarvo::cmd {

// The record as indented JSON and a newline; an empty line when it has no
// JSON form.
template <class T>
void printJson(const T& record) {
  ui::print(json::toJson(record) + "\n");
}

// Digits grouped by "." in threes, fraction cut toward zero; no currency sign.
std::string formatRupiah(double amount);
// "Rp " and the amount rounded to whole rupiah, no grouping.
std::string rupiah(double amount);
// Stock status code in words where the shop uses a known code.
std::string mapProductStatus(const std::string& code);

// The loaded configuration and a client on it, or nothing after the load
// error has been printed.
struct Session {
  config::Config config;
  std::unique_ptr<api::Client> client;
};
std::unique_ptr<Session> openSession();

}  // namespace tarvo::cmd
