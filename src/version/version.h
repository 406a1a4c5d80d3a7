// The program's version as the build recorded it (see cmake/Version.cmake).
#pragma once

#include <string>
#include <string_view>

namespace tarvo::version {

// The release number, "1.0.0".
std::string_view number();

// The date of the commit built, "2026-12-15"; empty when the build had no
// git checkout to read it from.
std::string_view date();

// What `--version` prints, without the newline: "<program> version 1.0.0
// (abc1234, 2026-12-15)", or "<program> version 1.0.0" without git.
std::string line(std::string_view program);

}  // namespace tarvo::version
