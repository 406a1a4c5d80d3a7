// The screen table, the model's initial state, and how each message
// changes it.
#include "tui/app/model.h"

#include <type_traits>
#include <utility>

#include "tui/app/addresses.h"
#include "tui/app/cart.h"
#include "tui/app/checkout.h"
#include "tui/app/compare.h"
#include "tui/app/home.h"
#include "tui/app/landing.h"
#include "tui/app/order_detail.h"
#include "tui/app/orders.h"
#include "tui/app/payment.h"
#include "tui/app/product.h"
#include "tui/app/texts.h"
#include "tui/app/wishlist.h"
#include "ui/output.h"

namespace tarvo::tui::app {

namespace {

// The screen table: one row per screen, in the order of Screen. A screen
// is its unit (state, keys, body, help, resize, its loaders: one file
// pair) and its row here.
struct ScreenRow {
  Screen screen;
  std::unique_ptr<ScreenUnit> (*make)(ColorMode mode);
};

template <class Unit>
constexpr ScreenRow row() {
  return {Unit::kScreen, [](ColorMode mode) -> std::unique_ptr<ScreenUnit> {
            if constexpr (std::is_constructible_v<Unit, ColorMode>)
              return std::make_unique<Unit>(mode);
            else
              return std::make_unique<Unit>();
          }};
}

constexpr ScreenRow kScreenTable[] = {
    row<LandingScreen>(), row<HomeScreen>(),     row<ProductScreen>(),   row<CompareScreen>(),
    row<CartScreen>(),    row<CheckoutScreen>(), row<OrdersScreen>(),    row<OrderDetailScreen>(),
    row<PaymentScreen>(), row<WishlistScreen>(), row<AddressesScreen>(),
};

constexpr bool rowsInScreenOrder() {
  for (size_t i = 0; i < std::size(kScreenTable); ++i)
    if (static_cast<size_t>(kScreenTable[i].screen) != i) return false;
  return std::size(kScreenTable) == kScreenCount;
}
static_assert(rowsInScreenOrder(), "one row per screen, in the order of Screen");

// The screen whose status line every screen without its own shows.
constexpr Screen kCatalogue = Screen::home;

}  // namespace

std::array<Screen, kScreenCount> allScreens() {
  std::array<Screen, kScreenCount> screens{};
  for (size_t i = 0; i < kScreenCount; ++i) screens[i] = kScreenTable[i].screen;
  return screens;
}

Model::Model(std::shared_ptr<const service::Shop> svc, ColorMode mode)
    : ScreenContext(std::move(svc), Theme::standard(mode)) {
  for (const ScreenRow& row : kScreenTable) units_[static_cast<size_t>(row.screen)] = row.make(mode);
}

// The landing data is fetched at once, without the loading mark: nothing
// was asked for by a key yet.
MaybeCommand Model::Init() { return quietly(loadLanding(*this)); }

MaybeCommand Model::Update(const Message& message) {
  return std::visit([this](const auto& msg) { return apply(msg); }, message);
}

MaybeCommand Model::apply(const KeyMsg& key) {
  // "q" is a letter like any other while an input takes text.
  if (key.name == "ctrl+c" || (key.name == "q" && !unit(screen_).typingIntoInput())) return Command::quit();
  return unitOf(screen_).handleKey(*this, key);
}

MaybeCommand Model::apply(const ResizeMsg& size) {
  width = size.width;
  height = size.height;
  for (auto& unit : units_) unit->resize(size.width, size.height);
  return std::nullopt;
}

// An answer older than the newest request for its target changes nothing.
// Otherwise an error changes nothing but the banner, so the screen and the
// data shown stay as they were; a write that --dry-run simulated is shown
// as done, with an empty record and the UI's wording in the banner.
MaybeCommand Model::apply(const LoadedMsg& loaded) {
  if (!loads_.settle(loaded.ticket)) return std::nullopt;
  loading_ = loads_.marked();
  const Status& err = loaded.err;
  bool simulated = err && err->kind() == ErrorKind::SimulatedWrite && !loaded.simulated.empty();
  if (err && !simulated) {
    setError(*err);
    return std::nullopt;
  }
  MaybeCommand next = loaded.show(unitOf(loaded.ticket.target.screen), *this);
  if (simulated) flash(std::string(loaded.simulated));
  return next;
}

MaybeCommand Model::start(Load load) { return launch(std::move(load), true); }

MaybeCommand Model::quietly(Load load) { return launch(std::move(load), false); }

MaybeCommand Model::launch(Load load, bool marked) {
  Ticket ticket = loads_.issue(load.target, marked);
  loading_ = loads_.marked();
  return Command::run([ticket, work = std::move(load.work)] {
    LoadedMsg loaded = work();
    loaded.ticket = ticket;
    return Message(std::move(loaded));
  });
}

void Model::clearMessages() {
  err_msg_.clear();
  flash_msg_.clear();
}

void Model::showError(std::string text) {
  err_msg_ = std::move(text);
  flash_msg_.clear();
}

void Model::flash(std::string text) {
  err_msg_.clear();
  flash_msg_ = std::move(text);
}

std::string Model::statusLine() const {
  auto own = unit(screen_).statusLine();
  return own ? *own : unit(kCatalogue).statusLine().value_or("");
}

// The error banner is masked as the error line of the command line is: a
// shop address in it never shows its user and password.
std::string Model::View() const {
  std::string status = theme.subtleStyle.render(statusLine());
  if (loading_) status = theme.subtleStyle.render(status + " | loading...");
  std::string frame = theme.titleStyle.render("tarvo tui") + "\n\n" + status;
  if (!err_msg_.empty())
    frame += "\n\n" + theme.errorStyle.render(shop(ui::sanitizeErrorMessage(err_msg_)));
  else if (!flash_msg_.empty())
    frame += "\n\n" + theme.successStyle.render(shop(flash_msg_));
  const ScreenUnit& shown = unit(screen_);
  return frame + "\n\n" + shown.body(*this) + "\n\n" + theme.subtleStyle.render(shown.help(*this));
}

}  // namespace tarvo::tui::app
