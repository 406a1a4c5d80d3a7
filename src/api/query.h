#pragma once

#include <string>
#include <string_view>

namespace tarvo::api {

// A value as a URL query component: letters, digits and - . _ ~ stay, a
// space becomes "+", every other byte "%XX" (upper-case hex).
std::string escapeQuery(std::string_view value);

}  // namespace tarvo::api
