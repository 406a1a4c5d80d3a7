// Sequence numbers per target and what they say about requests in flight.
#include "tui/app/loads.h"

#include <algorithm>

#include "tui/list.h"

namespace tarvo::tui::app {

namespace {

// Keeps two numbers per target, the newest sequence issued and the last one answered; a request is
// awaited while the second is smaller. With tickets 1 and 2 issued, settle refuses 1 and accepts
// 2.
constexpr std::string_view kLoading = "Loading...";

}  // namespace

// A target's first request creates its entry at 0 and gets sequence 1. The mark is overwritten, so
// a later quiet request removes an earlier one's mark.
Ticket LoadBook::issue(Target target, bool marked) {
  Entry& entry = entries_[target];
  entry.marked = marked;
  return {target, ++entry.newest};
}

bool LoadBook::settle(const Ticket& ticket) {
  auto found = entries_.find(ticket.target);
  if (found == entries_.end() || ticket.sequence != found->second.newest) return false;
  found->second.answered = ticket.sequence;
  return true;
}

bool LoadBook::marked() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& kept) {
    const Entry& entry = kept.second;
    return entry.marked && entry.answered < entry.newest;
  });
}

const LoadBook::Entry* LoadBook::find(Target target) const {
  auto found = entries_.find(target);
  return found == entries_.end() ? nullptr : &found->second;
}

bool LoadBook::awaited(Target target) const {
  const Entry* entry = find(target);
  return entry != nullptr && entry->answered < entry->newest;
}

std::string_view LoadBook::whenEmpty(Target target) const { return awaited(target) ? kLoading : kNoItems; }

}  // namespace tarvo::tui::app
