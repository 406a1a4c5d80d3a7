#include "sign_in_throttle.h"

#include <algorithm>

#include "api.h"

namespace tarvo::shop {
namespace {

// Past this many remembered keys, the stale ones are swept out.
constexpr size_t kSweepAbove = 1024;

std::string account_key(std::string_view account) { return lower(trim(account)); }

}  // namespace

int64_t SignInThrottle::wait_seconds(std::string_view account, std::string_view address, int64_t now) {
  std::lock_guard lock(mutex_);
  return std::max(wait_for(accounts_, account_key(account), now), wait_for(addresses_, std::string(address), now));
}

void SignInThrottle::failed(std::string_view account, std::string_view address, int64_t now) {
  std::lock_guard lock(mutex_);
  count_failure(accounts_, account_key(account), kFreeAccountFailures, now);
  count_failure(addresses_, std::string(address), kFreeAddressFailures, now);
}

void SignInThrottle::succeeded(std::string_view account) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account_key(account));
}

int64_t SignInThrottle::wait_for(Records& records, const std::string& key, int64_t now) {
  const auto found = records.find(key);
  return found == records.end() ? 0 : std::max<int64_t>(0, found->second.blocked_until - now);
}

// Failures beyond the free ones pause the key for 1, 2, 4, ... seconds, up
// to the longest pause.
void SignInThrottle::count_failure(Records& records, const std::string& key, int free_failures, int64_t now) {
  if (records.size() > kSweepAbove) forget_old(records, now);
  Record& record = records[key];
  if (now - record.last_failure > kForgetAfterSeconds) record = Record{};
  record.failures += 1;
  record.last_failure = now;
  const int beyond = record.failures - free_failures;
  if (beyond > 0) record.blocked_until = now + std::min(kLongestPauseSeconds, int64_t{1} << std::min(beyond - 1, 6));
}

void SignInThrottle::forget_old(Records& records, int64_t now) {
  std::erase_if(records, [now](const auto& entry) { return now - entry.second.last_failure > kForgetAfterSeconds; });
}

}  // namespace tarvo::shop
