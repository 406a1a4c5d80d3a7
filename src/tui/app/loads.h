// The UI's book of requests: a sequence number per target, so that an
// answer older than the newest request for its target is known stale
// whatever order the pool's workers finish in, and what is still awaited
// (the loading mark, a list that is empty only because its answer has not
// come yet).
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "tui/app/screen.h"

namespace tarvo::tui::app {

class LoadBook {
 public:
  // A new request for `target`, newer than every earlier one. `marked`: a
  // key asked for it, so the status line shows the load until its answer.
  Ticket issue(Target target, bool marked);
  // Takes in the answer to `ticket`: false when a newer request for its
  // target was made since, so the answer is stale and must not be shown.
  bool settle(const Ticket& ticket);

  // Whether a marked request awaits its answer.
  bool marked() const;
  // Whether the newest request for `target` awaits its answer.
  bool awaited(Target target) const;
  // What an empty list filled by `target` says: that it is loading while
  // its newest request is awaited, else that it has no items (the shop
  // answered with none, or the load failed and the banner says why).
  std::string_view whenEmpty(Target target) const;

 private:
  struct Entry {
    uint64_t newest = 0;    // the last sequence issued
    uint64_t answered = 0;  // the last sequence taken in; newest when none is awaited
    bool marked = false;    // the newest request's
  };
  const Entry* find(Target target) const;

  std::map<Target, Entry> entries_;
};

}  // namespace tarvo::tui::app
