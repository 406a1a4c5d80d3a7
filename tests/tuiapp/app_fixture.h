// A model on a facade that answers from memory; loads run on the test's
// thread when the test says so, in the order it says. Tests drive the
// model by keys and judge it by the frame it draws: its banner, its help
// line, its status line and the text of the screen shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/dry_run.h"
#include "fake_facade.h"
#include "tui/app/model.h"

namespace tarvo::testing {

using tui::KeyMsg;
using tui::app::MaybeCommand;
using tui::app::Message;
using tui::app::Model;
using tui::app::Screen;

// Typed characters carry their text; named keys have none.
inline std::string textOf(const std::string& name) {
  return name.size() == 1 || (name.size() > 1 && static_cast<unsigned char>(name[0]) >= 0x80) ? name : "";
}

// Runs a load on this thread and applies its message; the follow-up command.
inline MaybeCommand finishOn(Model& model, MaybeCommand command) {
  if (!command || command->quits()) return std::nullopt;
  return model.Update(command->takeTask()());
}

// Presses each key and runs every load it leads to before the next key.
inline void drive(Model& model, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    MaybeCommand command = model.Update(KeyMsg{.name = key, .text = textOf(key)});
    while (command) command = finishOn(model, std::move(command));
  }
}

inline std::vector<std::string> paragraphsOf(const std::string& frame) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = frame.find("\n\n", start)) != std::string::npos; start = end + 2)
    parts.push_back(frame.substr(start, end - start));
  parts.push_back(frame.substr(start));
  return parts;
}

// The banner of a frame: the paragraph between the status line and the
// screen's body (which starts with a panel or a list's title bar); empty
// when there is none.
inline std::string bannerOf(const std::string& frame) {
  std::vector<std::string> parts = paragraphsOf(frame);
  if (parts.size() < 3 || parts[2].starts_with("┌") || parts[2].starts_with(" ")) return "";
  return parts[2];
}

class AppTest : public ::testing::Test {
 protected:
  AppTest() : facade(std::make_shared<FakeFacade>()), model(facade, tui::ColorMode::none) {
    model.Update(tui::ResizeMsg{100, 30});
  }

  // Presses the keys in order; the command of the last one.
  MaybeCommand press(std::initializer_list<std::string> names) {
    MaybeCommand last;
    for (const std::string& name : names) last = model.Update(KeyMsg{.name = name, .text = textOf(name)});
    return last;
  }
  // Types `text` one character at a time.
  void type(const std::string& text) {
    for (char c : text) model.Update(KeyMsg{.name = std::string(1, c), .text = std::string(1, c)});
  }
  // Runs a load on this thread and applies its message; the follow-up command.
  MaybeCommand finish(MaybeCommand command) {
    EXPECT_TRUE(command.has_value());
    return finishOn(model, std::move(command));
  }
  // Runs a load and every follow-up load it leads to.
  void finishAll(MaybeCommand command) {
    while (command) command = finish(std::move(command));
  }
  std::vector<std::string> calls() const { return facade->calls(); }
  static bool quits(const MaybeCommand& command) { return command && command->quits(); }
  // What a write answers under --dry-run: the client's simulation.
  static Error simulatedWrite() { return api::DryRunError(DryRunDetails{.Method = "POST", .Endpoint = "x.php"}); }

  // What the frame shows.
  std::string frame() const { return model.View(); }
  bool shows(std::string_view text) const { return model.View().find(text) != std::string::npos; }
  std::string banner() const { return bannerOf(model.View()); }
  std::string helpLine() const { return paragraphsOf(model.View()).back(); }
  // The status line as drawn, with the loading mark when a load is awaited.
  std::string statusLine() const { return paragraphsOf(model.View())[1]; }
  bool loading() const { return statusLine().ends_with(" | loading..."); }
  Screen shown() const { return model.current(); }

  std::shared_ptr<FakeFacade> facade;
  Model model;
};

// The catalogue's products, by code, as a browse answer of `page`.
inline api::browseResponse productsOnPage(int64_t page, std::initializer_list<const char*> ids) {
  api::browseResponse answer{.ok = true, .page = page};
  answer.results = std::vector<api::BrowseCard>{};
  for (const char* id : ids) answer.results->push_back({.id = id, .name = std::string("Name ") + id});
  return answer;
}

// One order awaiting payment, as the orders list and its detail give it.
inline api::ordersResponse oneOrderAwaitingPayment() {
  api::ordersResponse orders{.ok = true};
  orders.orders = std::vector<api::OrderCard>{
      {.noinv = "INV/7", .status = "O", .status_label = "Menunggu Pembayaran", .grand_total = 150000}};
  return orders;
}

// Answers with one or two of everything: enough to reach every screen by keys.
inline void stockAnswers(FakeFacade& facade) {
  FakeFacade::Answers& a = facade.answers;
  a.getHomePageData = always(service::HomePageData{.popular = {{.id = "P1", .name = "Pompa"}},
                                                   .categories = {{.kat = "TOL", .name = "Tools"}}});
  a.browseProducts = [](int64_t page, auto&&...) { return Result(productsOnPage(page, {"P1", "P2"})); };
  a.getProduct = always(api::productResponse{.ok = true, .product = api::ProductDetail{.id = "P1", .name = "Pompa"}});
  a.getCart = always(api::cartResponse{
      .ok = true, .items = std::vector<api::CartLine>{{.product_id = "P1", .name = "Pompa", .qty = 2}}});
  a.estimateShipping = always(api::shippingEstimateResponse{
      .ok = true, .shipping_options = std::vector<api::ShippingOption>{{.courier_id = "JNE"}}});
  a.listOrders = always(oneOrderAwaitingPayment());
  a.getOrder =
      always(api::orderResponse{.ok = true, .order = api::OrderDetail{.noinv = "INV/7", .grand_total = 150000}});
  a.getWishlist =
      always(api::wishlistResponse{.ok = true, .count = 1, .items = std::vector<api::WishlistItem>{{.kode = "P1"}}});
  a.listAddresses = always(api::addressListResponse{
      .ok = true, .addresses = std::vector<api::Address>{{.id = 3, .label = "Gudang", .city = "Bekasi"}}});
}

// The keys that reach `screen` from the landing screen, once the landing
// load is in, on the stock answers.
inline std::vector<std::string> wayTo(Screen screen) {
  static const std::pair<Screen, std::vector<std::string>> kWays[] = {
      {Screen::landing, {}},
      {Screen::home, {"/"}},
      {Screen::product, {"enter"}},
      {Screen::compare, {"/", "down", "ctrl+x", "down", "ctrl+x", "ctrl+p"}},
      {Screen::cart, {"ctrl+g"}},
      {Screen::checkout, {"ctrl+g", "ctrl+p"}},
      {Screen::orders, {"ctrl+o"}},
      {Screen::order_detail, {"ctrl+o", "enter"}},
      {Screen::payment, {"ctrl+o", "enter", "ctrl+p"}},
      {Screen::wishlist, {"ctrl+w"}},
      {Screen::addresses, {"ctrl+t"}},
  };
  for (const auto& [shown, keys] : kWays)
    if (shown == screen) return keys;
  ADD_FAILURE() << "no way to screen " << static_cast<int>(screen);
  return {};
}

// A model of its own on `facade`, in a window of `columns` x `rows`, its
// landing load in and `screen` reached by keys.
inline std::unique_ptr<Model> modelOn(const std::shared_ptr<FakeFacade>& facade, Screen screen, int columns = 100,
                                      int rows = 30) {
  auto model = std::make_unique<Model>(facade, tui::ColorMode::none);
  model->Update(tui::ResizeMsg{columns, rows});
  finishOn(*model, model->Init());
  drive(*model, wayTo(screen));
  EXPECT_EQ(model->current(), screen);
  return model;
}

}  // namespace tarvo::testing
