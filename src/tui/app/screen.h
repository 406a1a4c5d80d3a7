// What every screen of the shop UI is made of: its place in the screen
// table, the messages the model takes, the loads a screen starts and the
// unit that holds one screen's state, keys, body and help line.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error.h"
#include "service/shop.h"
#include "tui/keys.h"
#include "tui/runtime.h"

namespace tarvo::tui::app {

struct Model;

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
  // Puts the answer into the model; for a simulated write the record is empty.
  std::function<MaybeCommand(Model&)> show;
};

// A request not under way yet: the data it fills, and the work that sends
// it on a pool thread. The model turns it into a command with a ticket.
struct Load {
  Target target;
  std::function<LoadedMsg()> work;
};

namespace detail {
template <class R>
struct ResultRecord;
template <class T>
struct ResultRecord<Result<T>> {
  using Record = T;
};
}  // namespace detail

// The load of one facade operation. `call(shop)` runs on a pool thread and
// sees nothing of the model; `show(model, record)` runs on the UI thread
// with the answer. A write passes its dry-run wording as `simulated`.
template <class Call, class Show>
Load fetch(Target target, std::shared_ptr<const service::Shop> shop, Call call, Show show,
           std::string_view simulated = {}) {
  return {target, [shop = std::move(shop), call = std::move(call), show = std::move(show), simulated] {
            auto result = call(*shop);
            using Record = typename detail::ResultRecord<decltype(result)>::Record;
            LoadedMsg loaded{.ticket = {}, .err = result.status(), .simulated = simulated, .show = {}};
            loaded.show = [record = result ? std::move(*result) : Record{}, show](Model& app) {
              return show(app, record);
            };
            return loaded;
          }};
}

// Where a loaded screen's data lands: `open` switches to the screen and
// clears the banner; `refresh` fills it in place and keeps the banner
// (the reload after a write, whose banner is the answer).
enum class Arrival { open, refresh };

// One screen: its state and how it answers keys, draws its body and help
// line, and fits the window. The model dispatches to the unit of the screen
// shown, in one place.
class ScreenUnit {
 public:
  virtual ~ScreenUnit() = default;

  // The keys this screen claims; every other goes to its focused widget.
  // The quit keys never arrive here.
  virtual MaybeCommand handleKey(Model& app, const KeyMsg& key) = 0;
  // What is drawn between the banner and the help line.
  virtual std::string body(const Model& app) const = 0;
  // Every key of the screen as it stands.
  virtual std::string help(const Model& app) const = 0;
  // Fits the widgets to a terminal of `columns` x `rows`.
  virtual void resize(int columns, int rows) = 0;
  // Whether a text input shown has the focus, so that typed letters, "q"
  // included, are text.
  virtual bool typingIntoInput() const { return false; }
  // The line under the title: the catalogue's mode, sort and page.
  virtual std::string statusLine(const Model& app) const;
};

}  // namespace tarvo::tui::app
