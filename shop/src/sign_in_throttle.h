// Slows down password guessing. After a few failed password checks for one
// account, or from one client address, further attempts are refused for a
// while before any password is hashed, and every further failure doubles
// the pause. A correct password clears its account's count; an address's
// count fades after a quiet spell. Kept in memory: a restart forgets it.
//
// A check counts from the moment it is let through, not from its verdict:
// while the free failures are not used up, no more checks run at once than
// remain free, and beyond them one at a time, so guesses sent together are
// not all hashed before the first of them fails.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvo::shop {

class SignInThrottle;

// One password check the throttle let through. Until it is settled it holds
// a place among the checks of its account and address in progress; dropped
// unsettled (its request ended before a verdict), it gives the place back
// and counts nothing.
class PasswordCheck {
 public:
  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;
  ~PasswordCheck();

  // Gives the place back and, in the same step, counts a failure against
  // the account and the address, or clears the account's count. Only the
  // first call counts.
  void settle(bool matched, int64_t now);

 private:
  friend class SignInThrottle;
  PasswordCheck(SignInThrottle& throttle, std::string account, std::string address);

  SignInThrottle& throttle_;
  std::string account_;
  std::string address_;
  bool settled_ = false;
};

class SignInThrottle {
 public:
  static constexpr int kFreeAccountFailures = 5;
  static constexpr int kFreeAddressFailures = 20;
  static constexpr int64_t kLongestPauseSeconds = 60;
  static constexpr int64_t kForgetAfterSeconds = 15 * 60;

  struct Admission {
    std::unique_ptr<PasswordCheck> check;  // null when refused
    int64_t wait_seconds = 0;              // when refused: until a check may be let through
  };
  // Lets a check of a password for `account` (an e-mail address, in any
  // case) from `address` through, or refuses it.
  Admission admit(std::string_view account, std::string_view address, int64_t now);

 private:
  friend class PasswordCheck;

  struct Record {
    int failures = 0;
    int in_progress = 0;
    int64_t last_failure = 0;
    int64_t blocked_until = 0;
  };
  using Records = std::map<std::string, Record, std::less<>>;

  void settle(const std::string& account, const std::string& address, bool matched, int64_t now);
  void release(const std::string& account, const std::string& address);

  static int64_t wait_for(const Records& records, const std::string& key, int free_failures, int64_t now);
  static Record& record_of(Records& records, const std::string& key, int64_t now);
  static void leave(Records& records, const std::string& key);
  static void forget_failures(Records& records, const std::string& key);
  static void count_failure(Records& records, const std::string& key, int free_failures, int64_t now);
  static void forget_old(Records& records, int64_t now);

  std::mutex mutex_;
  Records accounts_;
  Records addresses_;
};

}  // namespace tarvo::shop
