// The screen table, the model's initial state, and how each message
// changes it.
#include "tui/app/model.h"

#include <utility>

#include "tui/app/texts.h"
#include "ui/output.h"

namespace tarvo::tui::app {

namespace {

// The screen table: one row per screen, in the order of Screen. A screen
// is its unit (state, keys, body, help, resize: one file), its loaders
// (beside the unit) and its row here.
struct ScreenRow {
  Screen screen;
  ScreenUnit& (*unit)(Model&);
};

constexpr ScreenRow kScreenTable[] = {
    {Screen::landing, [](Model& m) -> ScreenUnit& { return m.landing_screen; }},
    {Screen::home, [](Model& m) -> ScreenUnit& { return m.home_screen; }},
    {Screen::product, [](Model& m) -> ScreenUnit& { return m.product_screen; }},
    {Screen::compare, [](Model& m) -> ScreenUnit& { return m.compare_screen; }},
    {Screen::cart, [](Model& m) -> ScreenUnit& { return m.cart_screen; }},
    {Screen::checkout, [](Model& m) -> ScreenUnit& { return m.checkout_screen; }},
    {Screen::orders, [](Model& m) -> ScreenUnit& { return m.orders_screen; }},
    {Screen::order_detail, [](Model& m) -> ScreenUnit& { return m.order_detail_screen; }},
    {Screen::payment, [](Model& m) -> ScreenUnit& { return m.payment_screen; }},
    {Screen::wishlist, [](Model& m) -> ScreenUnit& { return m.wishlist_screen; }},
    {Screen::addresses, [](Model& m) -> ScreenUnit& { return m.addresses_screen; }},
};

constexpr bool rowsInScreenOrder() {
  for (size_t i = 0; i < std::size(kScreenTable); ++i)
    if (static_cast<size_t>(kScreenTable[i].screen) != i) return false;
  return std::size(kScreenTable) == kScreenCount;
}
static_assert(rowsInScreenOrder(), "one row per screen, in the order of Screen");

struct Jump {
  std::string_view key;
  Load (*load)(const Model&);
};

constexpr Jump kJumps[] = {
    {"ctrl+g", [](const Model& app) { return loadCart(app); }},
    {"ctrl+o", [](const Model& app) { return loadOrders(app); }},
    {"ctrl+w", [](const Model& app) { return loadWishlist(app); }},
    {"ctrl+t", [](const Model& app) { return loadAddresses(app); }},
};

}  // namespace

std::array<Screen, kScreenCount> allScreens() {
  std::array<Screen, kScreenCount> screens{};
  for (size_t i = 0; i < kScreenCount; ++i) screens[i] = kScreenTable[i].screen;
  return screens;
}

std::optional<Load> jumpLoad(const Model& app, std::string_view key) {
  for (const Jump& jump : kJumps)
    if (jump.key == key) return jump.load(app);
  return std::nullopt;
}

std::string ScreenUnit::statusLine(const Model& app) const { return app.home_screen.modeLine(); }

Model::Model(std::shared_ptr<const service::Shop> svc, ColorMode mode)
    : svc(std::move(svc)),
      theme(Theme::standard(mode)),
      landing_screen(mode),
      home_screen(mode),
      cart_screen(mode),
      checkout_screen(mode),
      orders_screen(mode),
      payment_screen(mode),
      wishlist_screen(mode),
      addresses_screen(mode) {
  for (const ScreenRow& row : kScreenTable) units_[static_cast<size_t>(row.screen)] = &row.unit(*this);
}

// The landing data is fetched at once, without the loading mark: nothing
// was asked for by a key yet.
MaybeCommand Model::Init() { return quietly(loadLanding(*this)); }

MaybeCommand Model::Update(const Message& message) {
  return std::visit([this](const auto& msg) { return apply(msg); }, message);
}

MaybeCommand Model::apply(const KeyMsg& key) {
  // "q" is a letter like any other while an input takes text.
  if (key.name == "ctrl+c" || (key.name == "q" && !unit(screen).typingIntoInput())) return Command::quit();
  return unit(screen).handleKey(*this, key);
}

MaybeCommand Model::apply(const ResizeMsg& size) {
  width = size.width;
  height = size.height;
  for (ScreenUnit* unit : units_) unit->resize(size.width, size.height);
  return std::nullopt;
}

// An answer older than the newest request for its target changes nothing.
// Otherwise an error changes nothing but the banner, so the screen and the
// data shown stay as they were; a write that --dry-run simulated is shown
// as done, with an empty record and the UI's wording in the banner.
MaybeCommand Model::apply(const LoadedMsg& loaded) {
  if (!loads.settle(loaded.ticket)) return std::nullopt;
  loading = loads.marked();
  const Status& err = loaded.err;
  bool simulated = err && err->kind() == ErrorKind::SimulatedWrite && !loaded.simulated.empty();
  if (err && !simulated) {
    setError(*err);
    return std::nullopt;
  }
  MaybeCommand next = loaded.show(*this);
  if (simulated) flash(std::string(loaded.simulated));
  return next;
}

MaybeCommand Model::start(Load load) { return launch(std::move(load), true); }

MaybeCommand Model::quietly(Load load) { return launch(std::move(load), false); }

MaybeCommand Model::launch(Load load, bool marked) {
  Ticket ticket = loads.issue(load.target, marked);
  loading = loads.marked();
  return Command::run([ticket, work = std::move(load.work)] {
    LoadedMsg loaded = work();
    loaded.ticket = ticket;
    return Message(std::move(loaded));
  });
}

void Model::clearMessages() {
  errMsg.clear();
  flashMsg.clear();
}

void Model::setError(const Error& error) { showError(error.text()); }

void Model::showError(std::string text) {
  errMsg = std::move(text);
  flashMsg.clear();
}

void Model::flash(std::string text) {
  errMsg.clear();
  flashMsg = std::move(text);
}

void Model::moveTo(Screen target) {
  screen = target;
  clearMessages();
}

std::string Model::statusLine() const { return unit(screen).statusLine(*this); }

// The error banner is masked as the error line of the command line is: a
// shop address in it never shows its user and password.
std::string Model::View() const {
  std::string status = theme.subtleStyle.render(statusLine());
  if (loading) status = theme.subtleStyle.render(status + " | loading...");
  std::string frame = theme.titleStyle.render("tarvo tui") + "\n\n" + status;
  if (!errMsg.empty())
    frame += "\n\n" + theme.errorStyle.render(shop(ui::sanitizeErrorMessage(errMsg)));
  else if (!flashMsg.empty())
    frame += "\n\n" + theme.successStyle.render(shop(flashMsg));
  const ScreenUnit& shown = unit(screen);
  return frame + "\n\n" + shown.body(*this) + "\n\n" + theme.subtleStyle.render(shown.help(*this));
}

}  // namespace tarvo::tui::app
