// Frame cost and bytes per cursor move of the shop UI's results list.
//
// For each list size, the real model (200x60, colours on) shows made-up
// products as a finished search does, then every press of "down"
// is timed as Update plus View, which is what the runtime does per key.
// The LineRenderer then shows what one cursor move writes against a full
// redraw of the same frame. Nothing here sends a request.
//
// Usage: tarvo_frame_bench [PRESSES]   (default 2000 per list size)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "service/service.h"
#include "tui/app/model.h"
#include "tui/render.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 200;
constexpr int kHeight = 60;
const tui::KeyMsg kDown{.name = "down"};

std::vector<tui::app::ProductItem> fakeProducts(size_t count) {
  std::vector<tui::app::ProductItem> products(count);
  for (size_t i = 0; i < count; ++i)
    products[i] = {.id = "TM" + std::to_string(i),
                   .name = "Bor Listrik " + std::to_string(i),
                   .brand = "Brand",
                   .type = "HP1630",
                   .status = "24",
                   .price = 450000.0 + static_cast<double>(i)};
  return products;
}

// A model on the results list of the home screen, filled the way a
// finished search fills it. The facade points at loopback and is never
// called: "down" on the list starts no load.
std::unique_ptr<tui::app::Model> homeWith(size_t count) {
  auto svc = std::make_shared<service::Service>(
      api::NewClient(config::Config{.BaseURL = "http://127.0.0.1:9/api/v1/cli"}, false));
  auto model = std::make_unique<tui::app::Model>(svc, tui::ColorMode::palette256);
  model->Update(tui::ResizeMsg{kWidth, kHeight});
  model->screen = tui::app::Screen::home;
  model->home_screen.focusIndex = 2;
  model->home_screen.updateFocus();
  model->home_screen.show(*model, tui::app::HomeMode::search, 1, fakeProducts(count));
  return model;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median µs of Update(down) + View(). At the list's end the cursor goes back
// to the top untimed, so every timed press really moves it.
double medianPressMicros(tui::app::Model& model, int presses) {
  std::vector<double> micros;
  micros.reserve(presses);
  auto& results = model.home_screen.results;
  size_t last = results.items().size() - 1;
  for (int i = 0; i < presses; ++i) {
    if (results.index() == last) results.select(0);
    Clock::time_point start = Clock::now();
    model.Update(kDown);
    std::string frame = model.View();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (frame.empty()) std::abort();  // keeps the view from being optimised out
  }
  return medianOf(micros);
}

struct Bytes {
  size_t move, full;
};

// What the renderer writes for one "down" after an unchanged screen, and for
// drawing that same frame from scratch.
Bytes bytesPerMove(tui::app::Model& model) {
  auto& results = model.home_screen.results;
  results.select(results.items().size() / 2);
  tui::LineRenderer renderer;
  renderer.resize(kWidth, kHeight);
  renderer.render(model.View());
  model.Update(kDown);
  std::string frame = model.View();
  size_t move = renderer.render(frame).size();
  renderer.forget();
  return {move, renderer.render(frame).size()};
}

}  // namespace

int main(int argc, char** argv) {
  int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  std::printf("%-10s %14s %10s %12s %12s\n", "products", "median us", "vs 10", "bytes/move", "full redraw");
  double base = 0;
  for (size_t count : {size_t{10}, size_t{1000}, size_t{100000}}) {
    std::unique_ptr<tui::app::Model> model = homeWith(count);
    double micros = medianPressMicros(*model, presses);
    if (count == 10) base = micros;
    Bytes bytes = bytesPerMove(*model);
    std::printf("%-10zu %14.1f %10.2f %12zu %12zu\n", count, micros, micros / base, bytes.move, bytes.full);
  }
  return 0;
}
