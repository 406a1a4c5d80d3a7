// The shop's full-screen UI: one model over a screen table. Keys and
// loaded results come in as messages; Update hands a key to the unit of
// the screen shown and applies a result in one step (stale answers
// dropped, errors to the banner, simulated writes in the UI's words); View
// draws the frame around the unit's body and help line. The screens see
// the model only as their context.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "common/error.h"
#include "service/shop.h"
#include "tui/app/loads.h"
#include "tui/app/screen.h"
#include "tui/style.h"

namespace tarvo::tui::app {

class Model final : public ScreenContext {
 public:
  using Message = app::Message;

  // `mode` decides whether styles write colour sequences at all.
  Model(std::shared_ptr<const service::Shop> svc, ColorMode mode);

  MaybeCommand Init();
  MaybeCommand Update(const Message& message);
  std::string View() const;

  // The line under the title: the shown screen's own, or the catalogue's.
  std::string statusLine() const;

  MaybeCommand start(Load load) override;
  MaybeCommand quietly(Load load) override;
  void clearMessages() override;
  void showError(std::string text) override;
  void flash(std::string text) override;
  Screen current() const override { return screen_; }
  void switchTo(Screen target) override { screen_ = target; }
  std::string_view whenEmpty(Target target) const override { return loads_.whenEmpty(target); }

  // The unit of `screen`, from the screen table.
  const ScreenUnit& unit(Screen screen) const { return *units_[static_cast<size_t>(screen)]; }

 protected:
  ScreenUnit& unitOf(Screen screen) override { return *units_[static_cast<size_t>(screen)]; }

 private:
  MaybeCommand apply(const KeyMsg& key);
  MaybeCommand apply(const ResizeMsg& size);
  MaybeCommand apply(const LoadedMsg& loaded);
  MaybeCommand launch(Load load, bool marked);

  std::array<std::unique_ptr<ScreenUnit>, kScreenCount> units_;
  Screen screen_ = Screen::landing;
  bool loading_ = false;  // a load a key started is under way
  std::string err_msg_;
  std::string flash_msg_;
  LoadBook loads_;
};

// Every screen the table knows, in its order.
std::array<Screen, kScreenCount> allScreens();

}  // namespace tarvo::tui::app
