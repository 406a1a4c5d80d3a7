// Slows down password guessing. After a few failed password checks for one
// account, or from one client address, further attempts are refused for a
// while before any password is hashed, and every further failure doubles
// the pause. A correct password clears its account's count; an address's
// count fades after a quiet spell. Kept in memory: a restart forgets it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvo::shop {

class SignInThrottle {
 public:
  static constexpr int kFreeAccountFailures = 5;
  static constexpr int kFreeAddressFailures = 20;
  static constexpr int64_t kLongestPauseSeconds = 60;
  static constexpr int64_t kForgetAfterSeconds = 15 * 60;

  // Seconds until a password for `account` (an e-mail address, in any case)
  // may be checked for `address` again; 0 when it may be now.
  int64_t wait_seconds(std::string_view account, std::string_view address, int64_t now);
  void failed(std::string_view account, std::string_view address, int64_t now);
  void succeeded(std::string_view account);

 private:
  struct Record {
    int failures = 0;
    int64_t last_failure = 0;
    int64_t blocked_until = 0;
  };
  using Records = std::map<std::string, Record, std::less<>>;

  static void count_failure(Records& records, const std::string& key, int free_failures, int64_t now);
  static int64_t wait_for(Records& records, const std::string& key, int64_t now);
  static void forget_old(Records& records, int64_t now);

  std::mutex mutex_;
  Records accounts_;
  Records addresses_;
};

}  // namespace tarvo::shop
