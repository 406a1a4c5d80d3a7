// Times as the shop writes them: Western Indonesian Time (UTC+7), whatever
// the time zone of the machine the stand-in runs on.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::shop {

// "2025-01-15T10:23:45+07:00"
std::string iso_time(int64_t unix_seconds);
// "2025-01-15 10:23"
std::string display_time(int64_t unix_seconds);
// "15 Jan 2025"
std::string display_date(int64_t unix_seconds);
// "2025-01-15"
std::string calendar_date(int64_t unix_seconds);
// "20250115"
std::string compact_date(int64_t unix_seconds);

}  // namespace tarvo::shop
