#include "sign_in_throttle.h"

#include <algorithm>

#include "api.h"

namespace tarvo::shop {
namespace {

// Past this many remembered keys, the stale ones are swept out.
constexpr size_t kSweepAbove = 1024;
// A check refused only because others are in progress may come again this
// soon: a password is hashed well within it.
constexpr int64_t kBusyRetrySeconds = 1;

std::string account_key(std::string_view account) { return lower(trim(account)); }

}  // namespace

PasswordCheck::PasswordCheck(SignInThrottle& throttle, std::string account, std::string address)
    : throttle_(throttle), account_(std::move(account)), address_(std::move(address)) {}

PasswordCheck::~PasswordCheck() {
  if (!settled_) throttle_.release(account_, address_);
}

void PasswordCheck::settle(bool matched, int64_t now) {
  if (settled_) return;
  settled_ = true;
  throttle_.settle(account_, address_, matched, now);
}

// The check is made before the lock is taken, and counted only once
// nothing more can fail, so a place is never taken without its check.
SignInThrottle::Admission SignInThrottle::admit(std::string_view account, std::string_view address, int64_t now) {
  std::unique_ptr<PasswordCheck> check(new PasswordCheck(*this, account_key(account), std::string(address)));
  std::lock_guard lock(mutex_);
  const int64_t wait = std::max(wait_for(accounts_, check->account_, kFreeAccountFailures, now),
                                wait_for(addresses_, check->address_, kFreeAddressFailures, now));
  if (wait > 0) {
    check->settled_ = true;  // it never held a place
    return {nullptr, wait};
  }
  Record& by_account = record_of(accounts_, check->account_, now);
  Record& by_address = record_of(addresses_, check->address_, now);
  by_account.in_progress += 1;
  by_address.in_progress += 1;
  return {std::move(check), 0};
}

void SignInThrottle::settle(const std::string& account, const std::string& address, bool matched, int64_t now) {
  std::lock_guard lock(mutex_);
  leave(accounts_, account);
  leave(addresses_, address);
  if (matched) {
    forget_failures(accounts_, account);
  } else {
    count_failure(accounts_, account, kFreeAccountFailures, now);
    count_failure(addresses_, address, kFreeAddressFailures, now);
  }
}

void SignInThrottle::release(const std::string& account, const std::string& address) {
  std::lock_guard lock(mutex_);
  leave(accounts_, account);
  leave(addresses_, address);
}

// While the key pauses, until the pause ends. Otherwise as many checks may
// be in progress as failures remain free, and at least one.
int64_t SignInThrottle::wait_for(const Records& records, const std::string& key, int free_failures, int64_t now) {
  const auto found = records.find(key);
  if (found == records.end()) return 0;
  const Record& record = found->second;
  if (record.blocked_until > now) return record.blocked_until - now;
  const int failures = now - record.last_failure > kForgetAfterSeconds ? 0 : record.failures;
  return record.in_progress < std::max(1, free_failures - failures) ? 0 : kBusyRetrySeconds;
}

// The key's record, made when missing; its failures are forgotten after a
// quiet spell, its checks in progress never.
SignInThrottle::Record& SignInThrottle::record_of(Records& records, const std::string& key, int64_t now) {
  if (records.size() > kSweepAbove) forget_old(records, now);
  Record& record = records[key];
  if (now - record.last_failure > kForgetAfterSeconds) {
    record.failures = 0;
    record.blocked_until = 0;
  }
  return record;
}

void SignInThrottle::leave(Records& records, const std::string& key) {
  const auto found = records.find(key);
  if (found == records.end()) return;
  found->second.in_progress = std::max(0, found->second.in_progress - 1);
  if (found->second.in_progress == 0 && found->second.failures == 0) records.erase(found);
}

void SignInThrottle::forget_failures(Records& records, const std::string& key) {
  const auto found = records.find(key);
  if (found == records.end()) return;
  found->second = Record{.in_progress = found->second.in_progress};
  if (found->second.in_progress == 0) records.erase(found);
}

// Failures beyond the free ones pause the key for 1, 2, 4, ... seconds, up
// to the longest pause.
void SignInThrottle::count_failure(Records& records, const std::string& key, int free_failures, int64_t now) {
  Record& record = record_of(records, key, now);
  record.failures += 1;
  record.last_failure = now;
  const int beyond = record.failures - free_failures;
  if (beyond > 0) record.blocked_until = now + std::min(kLongestPauseSeconds, int64_t{1} << std::min(beyond - 1, 6));
}

void SignInThrottle::forget_old(Records& records, int64_t now) {
  std::erase_if(records, [now](const auto& entry) {
    return entry.second.in_progress == 0 && now - entry.second.last_failure > kForgetAfterSeconds;
  });
}

}  // namespace tarvo::shop
