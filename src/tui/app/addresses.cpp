// The address screen's unit, its load and its writes.
#include "tui/app/addresses.h"

#include <algorithm>

#include "tui/app/checkout.h"
#include "tui/app/texts.h"

namespace tarvo::tui::app {

namespace {

// Loads of the list run in this target's slot and the two writes in the slot of the one below, so
// a write and a load are told apart.
constexpr Target kAddresses{Screen::addresses};
constexpr Target kAddressChange{Screen::addresses, 1};

}  // namespace

std::string AddressItem::Title() const {
  return address.label + " - " + address.recipient_name + (address.is_default ? "  [default]" : "");
}
std::string AddressItem::Description() const {
  return address.address + ", " + address.city + ", " + address.province_name + " | " + address.phone;
}

AddressesScreen::AddressesScreen(ColorMode mode) : list_("Shipping Addresses", mode) {}

MaybeCommand AddressesScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  // An open question gets every key first, so "s", "d" or "esc" cannot act on the list until it is
  // settled.
  if (question_.pending()) return question_.answer(app, key);
  const AddressItem* selected = list_.selectedItem();
  const std::string& name = key.name;
  if (name == "enter") {
    // Enter acts only when checkout opened this screen and a row is selected.
    if (!selected || !picking()) return std::nullopt;
    // The city is copied into the closure because `selected` points into the list, whose items
    // show() replaces on each answer.
    return app.send<CheckoutScreen>([city = selected->address.city](CheckoutScreen& checkout, ScreenContext& context) {
      return checkout.useDestination(context, city);
    });
  }
  if (name == "s") {
    if (!selected) return std::nullopt;
    return app.start(listChange<AddressesScreen>(
        app, kAddressChange.slot,
        [id = selected->address.id](const service::Shop& shop) { return shop.setDefaultAddress(id); },
        "Default address updated.", "Default address update simulated. No changes were made.", loadAddresses));
  }
  if (name == "d") {
    // The change is prepared together with the question and holds a copy of the id. It therefore
    // deletes the address the question names, even if a load replaces the list before the answer.
    if (selected)
      question_.ask("Delete the address " + selected->address.label + "?",
                    listChange<AddressesScreen>(
                        app, kAddressChange.slot,
                        [id = selected->address.id](const service::Shop& shop) { return shop.deleteAddress(id); },
                        "Address deleted.", "Address deletion simulated. No changes were made.", loadAddresses));
    return std::nullopt;
  }
  // Reloads with the default Arrival::open although the screen is already showing; show() allows
  // for this by leaving back_to_ alone.
  if (name == "ctrl+r") return app.start(loadAddresses(app));
  if (name == "esc" || name == "backspace") {
    app.switchTo(back_to_);
    return std::nullopt;
  }
  // Keys not handled above go to the list widget.
  return fromWidget<Message>(list_.update(key));
}

std::string AddressesScreen::body(const ScreenContext& app) const {
  std::string top = "Addresses: " + std::to_string(list_.items().size());
  // Later assignments win: a pending question replaces the checkout hint, which replaces the
  // count.
  if (picking()) top = "Pick the destination of the checkout: enter takes the address's city.";
  if (question_.pending()) top = shop(question_.text());
  return panel(app.theme, top, app.width) + "\n\n" + list_.view(app.whenEmpty(kAddresses));
}

std::string AddressesScreen::help(const ScreenContext&) const {
  if (question_.pending()) return Question::kHelp;
  std::string keys = "s set default | d delete | ctrl+r reload | esc back | q quit";
  return picking() ? "enter use for checkout | " + keys : keys;
}

// Leaves 4 columns and 10 rows for what surrounds the list, but never gives it fewer than 8 rows:
// 100 by 30 becomes 96 by 20, and 80 by 15 becomes 76 by 8.
void AddressesScreen::resize(int columns, int rows) { list_.setSize(std::max(columns - 4, 0), std::max(rows - 10, 8)); }

MaybeCommand AddressesScreen::show(ScreenContext& app, const api::addressListResponse& answer, Arrival arrival,
                                   Screen from) {
  std::vector<AddressItem> items;
  for (const api::Address& address : listOf(answer.addresses)) items.push_back({address});
  list_.setItems(std::move(items));
  // Any other arrival only replaces the items, leaving the current screen and the way back as they
  // are.
  if (arrival == Arrival::open) {
    // A reload started here has this screen as `from`. Storing it would make esc lead back to this
    // same screen and, after opening from checkout, end picking().
    if (from != Screen::addresses) back_to_ = from;
    app.moveTo(Screen::addresses);
  }
  return std::nullopt;
}

// `from` is read when the load is created, not when its answer arrives, so it names the screen the
// user was on at the request even if they have moved since.
Load loadAddresses(const ScreenContext& app, Arrival arrival) {
  return fetch<AddressesScreen>(
      app, kAddresses.slot, [](const service::Shop& shop) { return shop.listAddresses(); },
      [arrival, from = app.current()](AddressesScreen& addresses, ScreenContext& context,
                                      const api::addressListResponse& answer) {
        return addresses.show(context, answer, arrival, from);
      });
}

}  // namespace tarvo::tui::app
