/*
 * Turns a count of Unix seconds into the shop's date and time texts. Each public function passes
 * its argument through to_wib, which shifts it to UTC+7 and splits it into calendar fields, and
 * then prints the fields it needs through format. Nothing is shared between calls, and the
 * machine's own time zone is not consulted.
 */
#include "time_text.h"

#include <array>
#include <cstdio>

namespace tarvo::shop {
namespace {

constexpr int64_t kWibOffsetSeconds = 7 * 3600;

struct CivilTime {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// algorithm), so no time-zone database or locale is involved.
CivilTime to_wib(int64_t unix_seconds) {
  const int64_t local = unix_seconds + kWibOffsetSeconds;
  int64_t days = local / 86400;
  int64_t rest = local % 86400;
  // Division truncates toward zero, so a negative remainder borrows a day: local -1 becomes rest
  // 86399 on day -1, which is 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts days from 1 March of year 0, so that a leap day falls at the end of its computed year.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // Computed years start in March, so January and February belong to the next calendar year: for
  // day 0, yoe 369 in era 4 gives 1969, and month 1 makes it 1970.
  const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year,
          month,
          day,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

template <class... Args>
std::string format(const char* pattern, Args... args) {
  // Text over 63 characters would be cut off, so a longer pattern needs a larger buffer.
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), pattern, args...);
  return buffer.data();
}

}  // namespace

std::string iso_time(int64_t unix_seconds) {
  const CivilTime t = to_wib(unix_seconds);
  return format("%04lld-%02u-%02uT%02u:%02u:%02u+07:00", static_cast<long long>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
}

std::string display_time(int64_t unix_seconds) {
  const CivilTime t = to_wib(unix_seconds);
  return format("%04lld-%02u-%02u %02u:%02u", static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute);
}

std::string display_date(int64_t unix_seconds) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                                                          "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
  const CivilTime t = to_wib(unix_seconds);
  return format("%u %s %04lld", t.day, kMonths[t.month - 1], static_cast<long long>(t.year));
}

std::string calendar_date(int64_t unix_seconds) {
  const CivilTime t = to_wib(unix_seconds);
  return format("%04lld-%02u-%02u", static_cast<long long>(t.year), t.month, t.day);
}

std::string compact_date(int64_t unix_seconds) {
  const CivilTime t = to_wib(unix_seconds);
  return format("%04lld%02u%02u", static_cast<long long>(t.year), t.month, t.day);
}

}  // namespace tarvo::shop
