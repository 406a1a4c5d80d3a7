// The shipping addresses, the default one marked: make another the
// default, delete one once confirmed, and, opened from checkout, pick the
// checkout's destination.
#pragma once

#include <string>

#include "records/addresses.h"
#include "tui/app/question.h"
#include "tui/app/screen.h"
#include "tui/list.h"

namespace tarvo::tui::app {

struct AddressItem {
  api::Address address;
  std::string Title() const;
  std::string Description() const;
};

class AddressesScreen final : public ScreenUnit {
 public:
  explicit AddressesScreen(ColorMode mode);

  MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) override;
  std::string body(const ScreenContext& app) const override;
  std::string help(const ScreenContext& app) const override;
  void resize(int columns, int rows) override;

  // The address list answer; `from` is where a key opened it.
  MaybeCommand show(ScreenContext& app, const api::addressListResponse& answer, Arrival arrival, Screen from);

  static constexpr Screen kScreen = Screen::addresses;

 private:
  // Opened from checkout, enter picks the destination.
  bool picking() const { return back_to_ == Screen::checkout; }

  List<AddressItem> list_;
  Question question_;
  Screen back_to_ = Screen::landing;
};

Load loadAddresses(const ScreenContext& app, Arrival arrival = Arrival::open);

}  // namespace tarvo::tui::app
