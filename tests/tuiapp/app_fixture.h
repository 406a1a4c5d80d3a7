// A model on a facade that talks to a scripted loopback shop; loads run on
// the test's thread when the test says so.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shop.h"
#include "service/service.h"
#include "tui/app/model.h"

namespace tarvo::testing {

using tui::KeyMsg;
using tui::app::MaybeCommand;
using tui::app::Message;
using tui::app::Model;

class AppTest : public ::testing::Test {
 protected:
  AppTest()
      : svc(std::make_shared<service::Service>(
            api::NewClient(config::Config{.BaseURL = shop.baseUrl(), .Token = "t"}, false))),
        model(svc, tui::ColorMode::none) {
    model.Update(tui::ResizeMsg{100, 30});
  }

  // Presses the keys in order; the command of the last one.
  MaybeCommand press(std::initializer_list<std::string> names) {
    MaybeCommand last;
    for (const std::string& name : names) last = model.Update(KeyMsg{.name = name, .text = textOf(name)});
    return last;
  }
  // Runs a load on this thread and applies its message; the follow-up command.
  MaybeCommand finish(MaybeCommand command) {
    EXPECT_TRUE(command.has_value());
    if (!command || command->quits()) return std::nullopt;
    return model.Update(command->takeTask()());
  }
  // The requests the shop saw, as "METHOD endpoint?query".
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const Recorded& r : shop.requests()) lines.push_back(r.line());
    return lines;
  }
  static bool quits(const MaybeCommand& command) { return command && command->quits(); }

  static std::string textOf(const std::string& name) {
    // Typed characters carry their text; named keys have none.
    return name.size() == 1 || (name.size() > 1 && static_cast<unsigned char>(name[0]) >= 0x80) ? name : "";
  }

  FakeShop shop;
  std::shared_ptr<service::Service> svc;
  Model model;
};

}  // namespace tarvo::testing
