// Frame cost and bytes per cursor move of the shop UI's results list.
//
// For each list size, the real model (200x60, colours on) shows made-up
// products as a finished catalogue load does, then every press of "down"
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
#include <type_traits>
#include <vector>

#include "service/shop.h"
#include "tui/app/model.h"
#include "tui/render.h"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 200;
constexpr int kHeight = 60;
const tui::KeyMsg kDown{.name = "down"};
const tui::KeyMsg kFirst{.name = "home"};

api::browseResponse fakeProducts(size_t count) {
  api::browseResponse answer{.ok = true, .page = 1};
  answer.results = std::vector<api::BrowseCard>(count);
  for (size_t i = 0; i < count; ++i)
    (*answer.results)[i] = {.id = "TM" + std::to_string(i),
                            .name = "Bor Listrik " + std::to_string(i),
                            .brand = "Brand",
                            .type = "HP1630",
                            .price = 450000.0 + static_cast<double>(i),
                            .status = "24"};
  return answer;
}

// A shop answering from memory: the catalogue holds `count` products,
// everything else is empty. Nothing here sends a request.
class ProductsShop final : public service::Shop {
 public:
  explicit ProductsShop(size_t count) : products_(fakeProducts(count)) {}

#define TARVO_BENCH_ANSWER(Record, name, params, args) \
  Result<Record> name params const override { return answer<Record> args; }
  TARVO_SHOP_OPERATIONS(TARVO_BENCH_ANSWER)
#undef TARVO_BENCH_ANSWER

 private:
  template <class Record, class... Args>
  Result<Record> answer(const Args&... /*whatever was asked*/) const {
    if constexpr (std::is_same_v<Record, api::browseResponse>)
      return products_;
    else
      return Record{};
  }

  api::browseResponse products_;
};

// Runs `command`'s load on this thread and applies its answer.
void finish(tui::app::Model& model, tui::app::MaybeCommand command) {
  if (command) model.Update(command->takeTask()());
}

// A model on the results list of the catalogue, reached by its keys: the
// landing load, "/" (the catalogue's load) and "down" onto the results.
std::unique_ptr<tui::app::Model> homeWith(size_t count) {
  auto model = std::make_unique<tui::app::Model>(std::make_shared<ProductsShop>(count), tui::ColorMode::palette256);
  model->Update(tui::ResizeMsg{kWidth, kHeight});
  finish(*model, model->Init());
  finish(*model, model->Update(tui::KeyMsg{.name = "/", .text = "/"}));
  model->Update(kDown);
  return model;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median µs of Update(down) + View(). At the list's end the cursor goes back
// to the top untimed, so every timed press really moves it.
double medianPressMicros(tui::app::Model& model, size_t count, int presses) {
  std::vector<double> micros;
  micros.reserve(presses);
  for (int i = 0; i < presses; ++i) {
    if (i % (count - 1) == 0) model.Update(kFirst);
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
Bytes bytesPerMove(tui::app::Model& model, size_t count) {
  model.Update(kFirst);
  for (size_t i = 0; i < count / 2; ++i) model.Update(kDown);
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
    double micros = medianPressMicros(*model, count, presses);
    if (count == 10) base = micros;
    Bytes bytes = bytesPerMove(*model, count);
    std::printf("%-10zu %14.1f %10.2f %12zu %12zu\n", count, micros, micros / base, bytes.move, bytes.full);
  }
  return 0;
}
