// A small model that exercises the runtime the way the shop screens will:
// keys change state, a key starts a background task whose result comes back
// as a message, a list widget takes the keys the model does not handle.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <variant>

#include "tui/list.h"
#include "tui/runtime.h"

namespace tarvo::tui::demo {

struct FetchedMsg {
  std::string payload;
};

struct DemoItem {
  std::string name;
  std::string Title() const { return name; }
  std::string Description() const { return "about " + name; }
};

class DemoModel {
 public:
  using Message = std::variant<KeyMsg, ResizeMsg, FetchedMsg>;

  // `stuck` holds back the task of the "s" key until it is set (or for
  // 30 seconds), as a request to a shop that does not answer would.
  explicit DemoModel(std::shared_future<void> stuck = {}, ColorMode mode = ColorMode::none);

  MaybeCmd<Message> Init();
  MaybeCmd<Message> Update(const Message& message);
  std::string View() const;

  int count() const { return count_; }
  const std::string& fetched() const { return fetched_; }
  ResizeMsg size() const { return size_; }
  const List<DemoItem>& list() const { return list_; }

 private:
  MaybeCmd<Message> onKey(const KeyMsg& key);

  std::shared_future<void> stuck_;
  int count_ = 0;
  std::string fetched_ = "none";
  std::string last_key_;
  ResizeMsg size_;
  List<DemoItem> list_;
};

}  // namespace tarvo::tui::demo
