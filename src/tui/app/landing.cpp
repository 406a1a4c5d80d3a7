// The landing screen's unit, its load and its texts.
#include "tui/app/landing.h"

#include "tui/app/home.h"
#include "tui/app/jumps.h"
#include "tui/app/product.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

// Fills one list with products and categories and turns the selected entry into a product load or
// a visit to the catalogue. loadLanding fetches the data and hands the answer to show, which
// rebuilds the list through buildLandingItems. An entry is tested for a product first and
// otherwise read as a category. The load and the empty-list text share this target, so the list
// can tell whether its own request is still awaited.
constexpr Target kLanding{Screen::landing};

const char* sectionName(LandingSection section) {
  switch (section) {
    case LandingSection::popular: return "Popular";
    case LandingSection::newest: return "Newest";
    case LandingSection::category: return "Category";
  }
  return "";
}

// The category is captured by reference, so the callback has to run before this call returns. With
// nullopt the catalogue is opened without naming a category.
MaybeCommand openCatalogue(ScreenContext& app, const std::optional<std::string>& category) {
  return app.send<HomeScreen>(
      [&category](HomeScreen& home, ScreenContext& context) { return home.open(context, category); });
}

}  // namespace

// A popular product with id A1 and name Drill reads "[Popular] A1  Drill".
std::string LandingItem::Title() const {
  std::string section_tag = std::string("[").append(sectionName(section)).append("] ");
  if (const auto* product = std::get_if<api::BrowseCard>(&entry))
    return section_tag + product->id + "  " + product->name;
  const auto& category = std::get<api::CategoryEntry>(entry);
  return section_tag + category.kat + "  " + category.name;
}

std::string LandingItem::Description() const {
  if (const auto* product = std::get_if<api::BrowseCard>(&entry))
    return product->brand + " | " + product->type + " | " + ui::rupiah(product->price);
  return std::to_string(std::get<api::CategoryEntry>(entry).product_count) + " products";
}

// Products are not capped or compared, so one that is both popular and new appears twice. With 3
// popular, 2 newest and 12 categories the list has 3 + 2 + 10 = 15 items.
std::vector<LandingItem> buildLandingItems(const std::vector<api::BrowseCard>& popular,
                                           const std::vector<api::BrowseCard>& newest,
                                           const std::vector<api::CategoryEntry>& categories) {
  constexpr size_t kCategoriesShown = 10;
  std::vector<LandingItem> items;
  for (const auto& product : popular) items.push_back({LandingSection::popular, product});
  for (const auto& product : newest) items.push_back({LandingSection::newest, product});
  for (size_t i = 0; i < categories.size() && i < kCategoriesShown; ++i)
    items.push_back({LandingSection::category, categories[i]});
  return items;
}

std::string renderLandingIntro(const Theme& theme) {
  return joinLines({theme.titleStyle.render("Lumendra Home"), "Pusat belanja online alat dan perkakas teknik", "",
                    "Pilih item di bawah lalu tekan enter untuk membuka produk atau langsung browse kategori.",
                    "Tekan / untuk masuk ke katalog umum."});
}

LandingScreen::LandingScreen(ColorMode mode) : list_("Home", mode) {}

MaybeCommand LandingScreen::handleKey(ScreenContext& app, const KeyMsg& key) {
  if (key.name == "/") return openCatalogue(app, std::nullopt);
  if (key.name == "enter") {
    const LandingItem* item = list_.selectedItem();
    // An empty list has no selection, so enter still leads to the catalogue.
    if (item == nullptr) return openCatalogue(app, std::nullopt);
    if (const auto* product = std::get_if<api::BrowseCard>(&item->entry))
      return app.start(loadProduct(app, product->id));
    // A category is browsed in the catalogue from its first page.
    return openCatalogue(app, std::get<api::CategoryEntry>(item->entry).kat);
  }
  // Tried before the widget, so the list does not receive a jump key.
  if (auto jump = jumpLoad(app, key.name)) return app.start(std::move(*jump));
  if (key.name == "ctrl+r") return app.start(loadLanding(app));
  return fromWidget<Message>(list_.update(key));
}

std::string LandingScreen::body(const ScreenContext& app) const {
  return panel(app.theme, renderLandingIntro(app.theme), app.width) + "\n\n" + list_.view(app.whenEmpty(kLanding));
}

std::string LandingScreen::help(const ScreenContext&) const {
  return std::string("enter open selected product/category | / open catalog | ") + kJumpHelp +
         " | ctrl+r reload | q quit";
}

// The lower bounds keep a small terminal from giving negative sizes: 80 by 40 gives 76 by 24,
// while 80 by 20 gives 8 rows, not 4.
void LandingScreen::resize(int columns, int rows) { list_.setSize(std::max(columns - 4, 0), std::max(rows - 16, 8)); }

MaybeCommand LandingScreen::show(ScreenContext& app, const service::HomePageData& home) {
  list_.setItems(buildLandingItems(home.popular, home.newest, home.categories));
  app.clearMessages();
  return std::nullopt;
}

// The first callback sees just the shop, the second applies the answer to the unit.
Load loadLanding(const ScreenContext& app) {
  return fetch<LandingScreen>(
      app, kLanding.slot, [](const service::Shop& shop) { return shop.getHomePageData(); },
      [](LandingScreen& landing, ScreenContext& context, const service::HomePageData& home) {
        return landing.show(context, home);
      });
}

}  // namespace tarvo::tui::app
