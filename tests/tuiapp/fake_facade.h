// A shop facade that answers from memory, for the UI's model tests, made
// from the facade's own list of operations so that the two cannot drift.
// Each operation records one line, its name and its arguments
// ("browseProducts(2, 10, price_asc, )"), and returns what the test's
// answer for it gives (an empty record unless set). Safe to call from the
// runtime's pool threads; `before_answer` lets a test hold a call back to
// make answers come in the order it wants.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service/shop.h"

namespace tarvo::testing {

namespace describe {

inline std::string one(std::string_view text) { return std::string(text); }
inline std::string one(int64_t number) { return std::to_string(number); }
inline std::string one(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
  return joined;
}
inline std::string one(const api::PaymentConfirmation& c) {
  return c.noinv + ", " + std::to_string(c.amount) + ", " + c.sender_name + "/" + c.sender_bank + "/" +
         c.sender_account + ", " + c.target_name + "/" + c.target_bank + "/" + c.target_account + ", " + c.notes;
}
template <class... Args>
std::string all(const Args&... args) {
  std::string joined;
  ((joined += (joined.empty() ? "" : ", ") + one(args)), ...);
  return joined;
}

}  // namespace describe

// An answer that is the same whatever the arguments.
template <class Value>
auto always(Value value) {
  return [value](auto&&...) { return value; };
}

class FakeFacade final : public service::Shop {
 public:
  // The answers, one per operation, given its arguments; set them before a
  // load can ask.
  struct Answers {
#define TARVO_FAKE_ANSWER(Record, name, params, args) \
  std::function<Result<Record> params> name = always(Result<Record>(Record{}));
    TARVO_SHOP_OPERATIONS(TARVO_FAKE_ANSWER)
#undef TARVO_FAKE_ANSWER
  };
  Answers answers;
  // Called with each call's line before it is answered, on the caller's thread.
  std::function<void(const std::string& line)> before_answer;

  // The calls so far, in the order they were made.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

#define TARVO_FAKE_OPERATION(Record, name, params, args) \
  Result<Record> name params const override {            \
    record(#name "(" + describe::all args + ")");        \
    return answers.name args;                            \
  }
  TARVO_SHOP_OPERATIONS(TARVO_FAKE_OPERATION)
#undef TARVO_FAKE_OPERATION

 private:
  void record(const std::string& line) const {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(line);
    }
    if (before_answer) before_answer(line);
  }

  mutable std::mutex mu_;
  mutable std::vector<std::string> calls_;
};

}  // namespace tarvo::testing
