// A model on a facade that answers from memory; loads run on the test's
// thread when the test says so, in the order it says.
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
    if (!command || command->quits()) return std::nullopt;
    return model.Update(command->takeTask()());
  }
  // Runs a load and every follow-up load it leads to.
  void finishAll(MaybeCommand command) {
    while (command) command = finish(std::move(command));
  }
  std::vector<std::string> calls() const { return facade->calls(); }
  static bool quits(const MaybeCommand& command) { return command && command->quits(); }
  // What a write answers under --dry-run: the client's simulation.
  static Error simulatedWrite() { return api::DryRunError(DryRunDetails{.Method = "POST", .Endpoint = "x.php"}); }

  static std::string textOf(const std::string& name) {
    // Typed characters carry their text; named keys have none.
    return name.size() == 1 || (name.size() > 1 && static_cast<unsigned char>(name[0]) >= 0x80) ? name : "";
  }

  std::shared_ptr<FakeFacade> facade;
  Model model;
};

}  // namespace tarvo::testing
