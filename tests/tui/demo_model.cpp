// The demo model's update and view.
#include "demo_model.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <thread>

#include "tui/text.h"

namespace tarvo::tui::demo {

// The list gets its 30 items here but no size: that is set by the first ResizeMsg to reach Update.
DemoModel::DemoModel(std::shared_future<void> stuck, ColorMode mode) : stuck_(std::move(stuck)), list_("Demo", mode) {
  std::vector<DemoItem> items;
  for (int i = 1; i <= 30; ++i) items.push_back({"item " + std::to_string(i)});
  list_.setItems(std::move(items));
}

MaybeCmd<DemoModel::Message> DemoModel::Init() {
  return Cmd<Message>::run([] { return Message(FetchedMsg{"initial"}); });
}

MaybeCmd<DemoModel::Message> DemoModel::Update(const Message& message) {
  if (const auto* key = std::get_if<KeyMsg>(&message)) return onKey(*key);
  if (const auto* size = std::get_if<ResizeMsg>(&message)) {
    size_ = *size;
    // Leaves room for the three lines View puts above the list. The height never goes below 8: 30
    // rows give 24, while 10 rows give 8, not 4.
    list_.setSize(size->width - 4, std::max(size->height - 6, 8));
    return std::nullopt;
  }
  // The branches above have returned for the other two alternatives, so std::get cannot throw
  // here; a new message type needs its own branch first.
  fetched_ = std::get<FetchedMsg>(message).payload;
  return std::nullopt;
}

MaybeCmd<DemoModel::Message> DemoModel::onKey(const KeyMsg& key) {
  // Recorded before any branch, so the status line also shows keys that only the list handles.
  last_key_ = key.name;
  if (key.name == "ctrl+c") return Cmd<Message>::quit();
  if (key.name == "+") {
    ++count_;
    return std::nullopt;
  }
  // The count is copied when the key is pressed: "++f+" still answers "payload 2".
  if (key.name == "f")
    return Cmd<Message>::run([n = count_] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return Message(FetchedMsg{"payload " + std::to_string(n)});
    });
  // The task holds its own copy of the shared future, so it does not depend on the model's
  // lifetime. Waiting on a future without state is undefined, hence the valid() check.
  if (key.name == "s")
    return Cmd<Message>::run([stuck = stuck_] {
      if (stuck.valid())
        stuck.wait_for(std::chrono::seconds(30));
      else
        std::this_thread::sleep_for(std::chrono::seconds(30));
      return Message(FetchedMsg{"stuck answered"});
    });
  if (key.name == "x") throw std::runtime_error("demo failure");
  // Fails inside the task, where "x" fails in the update itself. The explicit return type is
  // needed because a body that only throws would deduce void.
  if (key.name == "t") return Cmd<Message>::run([]() -> Message { throw std::runtime_error("task failure"); });
  if (key.name == "!") std::raise(SIGSEGV);
  if (key.name == "a") std::terminate();
  if (key.name == "w") std::this_thread::sleep_for(std::chrono::seconds(30));  // an update that never ends
  return fromWidget<Message>(list_.update(key));
}

std::string DemoModel::View() const {
  std::string status = "count=" + std::to_string(count_) + " fetched=" + fetched_ +
                       " size=" + std::to_string(size_.width) + "x" + std::to_string(size_.height) +
                       " key=" + singleLine(last_key_);  // a pasted name may hold control characters
  return "tarvo demo\n" + status + "\n\n" + list_.view();
}

}  // namespace tarvo::tui::demo
