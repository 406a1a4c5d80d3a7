// What every screen of the shop UI is made of: its place in the screen
// table, the messages the model takes, the loads a screen starts, what a
// screen sees of the UI (its context) and the unit that holds one screen's
// state, keys, body and help line.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"
#include "records/cart.h"
#include "records/orders.h"
#include "service/shop.h"
#include "tui/keys.h"
#include "tui/runtime.h"
#include "tui/style.h"

namespace tarvo::tui::app {

// The screens, in the order of the model's screen table.
enum class Screen {
  landing,
  home,
  product,
  compare,
  cart,
  checkout,
  orders,
  order_detail,
  payment,
  wishlist,
  addresses,
};
inline constexpr size_t kScreenCount = static_cast<size_t>(Screen::addresses) + 1;

// Which data a load fills: the screen whose data it is, and which of that
// screen's loads (a list and a write to it are two).
struct Target {
  Screen screen;
  int slot = 0;
  auto operator<=>(const Target&) const = default;
};

// One request for a target; a higher `sequence` was asked for later.
struct Ticket {
  Target target;
  uint64_t sequence = 0;
};

class ScreenUnit;
class ScreenContext;
struct LoadedMsg;
using Message = std::variant<KeyMsg, ResizeMsg, LoadedMsg>;
using Command = Cmd<Message>;
using MaybeCommand = MaybeCmd<Message>;

// A finished load, handed to the UI thread. The model applies it in one
// step: a stale answer is dropped, an error goes to the banner, a write
// that --dry-run simulated is shown as done in the UI's words, and
// anything else goes through `show`.
struct LoadedMsg {
  Ticket ticket;
  Status err;                  // the facade's error, as it came
  std::string_view simulated;  // a write's dry-run wording; empty for a read
  // Puts the answer into the unit of the target's screen; for a simulated
  // write the record is empty.
  std::function<MaybeCommand(ScreenUnit&, ScreenContext&)> show;
};

// A request not under way yet: the data it fills, and the work that sends
// it on a pool thread. The model turns it into a command with a ticket.
struct Load {
  Target target;
  std::function<LoadedMsg()> work;
};

// Where a loaded screen's data lands: `open` switches to the screen and
// clears the banner; `refresh` fills it in place and keeps the banner
// (the reload after a write, whose banner is the answer).
enum class Arrival { open, refresh };

namespace detail {
template <class R>
struct ResultRecord;
template <class T>
struct ResultRecord<Result<T>> {
  using Record = T;
};
}  // namespace detail

// The values several screens read, kept by the model and handed down to
// every screen: each is written by the screen whose answer it is.
struct Shared {
  // The products gathered to compare, two to four of them at most.
  std::vector<std::string> compare_ids;
  // The cart as last loaded; checkout shows its summary.
  std::optional<api::cartResponse> cart;
  // The orders as last listed; their status says which await payment.
  std::vector<api::OrderCard> orders;
};

// What a screen sees of the UI: the facade, the theme, the window's size,
// the values it shares with the other screens, the banner, which screen is
// shown, and the ways to start loads and to send another screen a request.
// A screen never sees the model or another screen's state.
class ScreenContext {
 public:
  ScreenContext(std::shared_ptr<const service::Shop> svc, Theme theme) : svc(std::move(svc)), theme(std::move(theme)) {}
  virtual ~ScreenContext() = default;
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  // Starts `load`; a key asked for it, so the status line shows it until
  // its answer. `quietly`: a load nobody waits to see (the first landing
  // load, the reload after a write).
  virtual MaybeCommand start(Load load) = 0;
  virtual MaybeCommand quietly(Load load) = 0;

  // The banner: an error, or a message of success; each clears the other.
  virtual void clearMessages() = 0;
  virtual void showError(std::string text) = 0;
  virtual void flash(std::string text) = 0;
  void setError(const Error& error) { showError(error.text()); }

  virtual Screen current() const = 0;
  // Shows `target` as it stands, banner and all (a way back).
  virtual void switchTo(Screen target) = 0;
  // Shows `target` with its new data: the banner of the screen left goes.
  void moveTo(Screen target) {
    switchTo(target);
    clearMessages();
  }
  // What an empty list filled by `target` says: loading or no items.
  virtual std::string_view whenEmpty(Target target) const = 0;

  // A request to the unit of another screen, answered at once: `request`
  // gets that unit and this context. The unit's type names its screen.
  template <class Unit, class Request>
  MaybeCommand send(Request request) {
    return request(static_cast<Unit&>(unitOf(Unit::kScreen)), *this);
  }

  const std::shared_ptr<const service::Shop> svc;
  const Theme theme;
  int width = 0;
  int height = 0;
  Shared shared;

 protected:
  virtual ScreenUnit& unitOf(Screen screen) = 0;
};

// The load of one facade operation, whose answer goes to the unit of
// `Unit::kScreen` (slot `slot` of it). `call(shop)` runs on a pool thread
// and sees nothing of the UI; `show(unit, context, record)` runs on the UI
// thread with the answer. A write passes its dry-run wording as `simulated`.
template <class Unit, class Call, class Show>
Load fetch(const ScreenContext& app, int slot, Call call, Show show, std::string_view simulated = {}) {
  return {Target{Unit::kScreen, slot}, [shop = app.svc, call = std::move(call), show = std::move(show), simulated] {
            auto result = call(*shop);
            using Record = typename detail::ResultRecord<decltype(result)>::Record;
            LoadedMsg loaded{.ticket = {}, .err = result.status(), .simulated = simulated, .show = {}};
            loaded.show = [record = result ? std::move(*result) : Record{}, show](ScreenUnit& unit,
                                                                                  ScreenContext& context) {
              return show(static_cast<Unit&>(unit), context, record);
            };
            return loaded;
          }};
}

// One screen: its state and how it answers keys and requests, draws its
// body and help line, and fits the window. The model dispatches to the
// unit of the screen shown, in one place; each unit names its screen in
// `static constexpr Screen kScreen`.
class ScreenUnit {
 public:
  virtual ~ScreenUnit() = default;

  // The keys this screen claims; every other goes to its focused widget.
  // The quit keys never arrive here.
  virtual MaybeCommand handleKey(ScreenContext& app, const KeyMsg& key) = 0;
  // What is drawn between the banner and the help line.
  virtual std::string body(const ScreenContext& app) const = 0;
  // Every key of the screen as it stands.
  virtual std::string help(const ScreenContext& app) const = 0;
  // Fits the widgets to a terminal of `columns` x `rows`.
  virtual void resize(int columns, int rows) = 0;
  // Whether a text input shown has the focus, so that typed letters, "q"
  // included, are text.
  virtual bool typingIntoInput() const { return false; }
  // The line under the title; none: the catalogue's line is shown.
  virtual std::optional<std::string> statusLine() const { return std::nullopt; }
};

// A write on a list screen: the banner gets the shop's message (`done`
// when it sends none) and the list is loaded again under it.
template <class Unit, class Call>
Load listChange(const ScreenContext& app, int slot, Call call, std::string_view done, std::string_view simulated,
                Load (*reload)(const ScreenContext&, Arrival)) {
  return fetch<Unit>(
      app, slot, std::move(call),
      [done, reload](Unit&, ScreenContext& context, const api::messageResponse& answer) {
        context.flash(answer.message.empty() ? std::string(done) : answer.message);
        return context.quietly(reload(context, Arrival::refresh));
      },
      simulated);
}

}  // namespace tarvo::tui::app
