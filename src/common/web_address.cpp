/*
 * Splits an http or https address into scheme, host and port, and compares addresses by these
 * three. parseAddress narrows the text step by step: scheme, authority, user name removed, host,
 * then port; a part that breaks the rules ends it with no result. The host keeps the case it was
 * written in, and origin() lowers it for comparison.
 */
#include "common/web_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/strings.h"

namespace tarvo::web {

namespace {

bool nameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

bool bracketedCharacter(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.'; }

// The port after the host: empty text takes the scheme's own.
std::optional<int> parsePort(std::string_view text, int scheme_port) {
  if (text.empty()) return scheme_port;
  if (!text.starts_with(':') || text.size() == 1) return std::nullopt;
  text.remove_prefix(1);
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first non-digit, so `end` must reach the end of the text: ":80a" is
  // refused.
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::optional<Address> parseAddress(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return std::nullopt;
  size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  Address address{.scheme = strings::toLower(text.substr(0, scheme_end))};
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  std::string_view authority = text.substr(scheme_end + 3);
  // Cut before looking for '@', so one in the path or query is not taken for the end of a user
  // name.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  size_t host_end = 0;
  if (authority.starts_with('[')) {
    // For "[::1]:8080" host_end becomes 5 after the increment: the host is "[::1]", brackets
    // included, and ":8080" goes to parsePort. An index of 1 means empty brackets.
    host_end = authority.find(']');
    if (host_end == std::string_view::npos || host_end == 1 ||
        !std::all_of(authority.begin() + 1, authority.begin() + static_cast<long>(host_end), bracketedCharacter))
      return std::nullopt;
    ++host_end;
  } else {
    // Without a colon find gives npos, which min turns into the whole length.
    host_end = std::min(authority.find(':'), authority.size());
    if (host_end == 0 ||
        !std::all_of(authority.begin(), authority.begin() + static_cast<long>(host_end), nameCharacter))
      return std::nullopt;
  }
  address.host = authority.substr(0, host_end);
  auto port = parsePort(authority.substr(host_end), address.scheme == "https" ? 443 : 80);
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}

std::string Address::origin() const { return scheme + "://" + strings::toLower(host) + ":" + std::to_string(port); }

bool sameOrigin(std::string_view a, std::string_view b) {
  // Trimmed here because parseAddress refuses white space anywhere. Two addresses that both fail
  // to parse do not count as the same origin.
  auto first = parseAddress(strings::trimSpace(a));
  auto second = parseAddress(strings::trimSpace(b));
  return first && second && first->origin() == second->origin();
}

}  // namespace tarvo::web
