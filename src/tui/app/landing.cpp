// The landing screen's unit, its load and its texts.
#include "tui/app/landing.h"

#include "common/strings.h"
#include "tui/app/model.h"
#include "tui/app/texts.h"
#include "ui/format.h"

namespace tarvo::tui::app {

namespace {

constexpr Target kLanding{Screen::landing};

const char* sectionName(LandingSection section) {
  switch (section) {
    case LandingSection::popular: return "Popular";
    case LandingSection::newest: return "Newest";
    case LandingSection::category: return "Category";
  }
  return "";
}

// Enter on a category browses it in the catalogue from its first page,
// with the list focused.
void browseCategory(HomeScreen& home, const api::CategoryEntry& category) {
  home.queryInput.setValue("");
  home.categoryInput.setValue(strings::toUpper(category.kat));
  home.page = 1;
  home.focusIndex = 2;
  home.updateFocus();
}

}  // namespace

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

LandingScreen::LandingScreen(ColorMode mode) : landingList("Home", mode) {}

MaybeCommand LandingScreen::handleKey(Model& app, const KeyMsg& key) {
  if (key.name == "/") {
    app.screen = Screen::home;
    return app.start(loadHome(app));
  }
  if (key.name == "enter") {
    const LandingItem* item = landingList.selectedItem();
    if (item != nullptr) {
      if (const auto* product = std::get_if<api::BrowseCard>(&item->entry))
        return app.start(loadProduct(app, product->id));
      browseCategory(app.home_screen, std::get<api::CategoryEntry>(item->entry));
    }
    app.screen = Screen::home;
    return app.start(loadHome(app));
  }
  if (auto jump = jumpLoad(app, key.name)) return app.start(std::move(*jump));
  if (key.name == "ctrl+r") return app.start(loadLanding(app));
  return fromWidget<Message>(landingList.update(key));
}

std::string LandingScreen::body(const Model& app) const {
  return panel(app.theme, renderLandingIntro(app.theme), app.width) + "\n\n" +
         landingList.view(app.loads.whenEmpty(kLanding));
}

std::string LandingScreen::help(const Model&) const {
  return std::string("enter open selected product/category | / open catalog | ") + kJumpHelp +
         " | ctrl+r reload | q quit";
}

void LandingScreen::resize(int columns, int rows) {
  landingList.setSize(std::max(columns - 4, 0), std::max(rows - 16, 8));
}

std::string LandingScreen::statusLine(const Model&) const { return "home"; }

MaybeCommand LandingScreen::show(Model& app, const service::HomePageData& home) {
  landingList.setItems(buildLandingItems(home.popular, home.newest, home.categories));
  app.clearMessages();
  return std::nullopt;
}

Load loadLanding(const Model& app) {
  return fetch(
      kLanding, app.svc, [](const service::Shop& shop) { return shop.GetHomePageData(); },
      [](Model& model, const service::HomePageData& home) { return model.landing_screen.show(model, home); });
}

}  // namespace tarvo::tui::app
