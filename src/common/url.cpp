#include "common/url.h"

#include <algorithm>
#include <charconv>

#include "common/strings.h"

namespace tarvo::url {

namespace {

struct Scheme {
  std::string_view name;
  std::string_view default_port;
};
constexpr Scheme kSchemes[] = {{"http", "80"}, {"https", "443"}};

const Scheme* schemeNamed(std::string_view name) {
  for (const Scheme& scheme : kSchemes)
    if (scheme.name == name) return &scheme;
  return nullptr;
}

// A port as a number without leading zeros, or empty when it is none.
std::string portNumber(std::string_view digits) {
  unsigned port = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
    return {};
  return std::to_string(port);
}

bool isHostCharacter(char c, bool bracketed) {
  bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  return letter_or_digit || c == '.' || (bracketed ? c == ':' : c == '-');
}

// Host and port of an authority (user name already removed); false when
// the host is empty or holds anything but the characters of a name or an
// address. A host that could be read two ways is refused rather than
// guessed at.
bool splitAuthority(std::string_view authority, std::string& host, std::string_view& port) {
  size_t host_end = 0;
  bool bracketed = !authority.empty() && authority.front() == '[';
  if (bracketed) {
    host_end = authority.find(']');
    if (host_end == std::string_view::npos) return false;
    ++host_end;
  } else {
    host_end = std::min(authority.find(':'), authority.size());
  }
  host = strings::toLower(authority.substr(0, host_end));
  std::string_view rest = authority.substr(host_end);
  if (!rest.empty() && rest.front() != ':') return false;
  port = rest.empty() ? std::string_view() : rest.substr(1);
  std::string_view inner = bracketed ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host);
  if (inner.empty()) return false;
  for (char c : inner)
    if (!isHostCharacter(c, bracketed)) return false;
  return true;
}

}  // namespace

std::string origin(std::string_view text) {
  std::string trimmed = strings::trimSpace(text);
  std::string_view rest = trimmed;
  size_t separator = rest.find("://");
  if (separator == std::string_view::npos) return {};
  std::string scheme_name = strings::toLower(rest.substr(0, separator));
  const Scheme* scheme = schemeNamed(scheme_name);
  if (scheme == nullptr) return {};
  rest.remove_prefix(separator + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host;
  std::string_view port_text;
  if (!splitAuthority(authority, host, port_text)) return {};
  std::string port = portNumber(port_text.empty() ? scheme->default_port : port_text);
  if (port.empty()) return {};
  return scheme_name + "://" + host + ":" + port;
}

bool sameOrigin(std::string_view a, std::string_view b) {
  std::string first = origin(a);
  return !first.empty() && first == origin(b);
}

}  // namespace tarvo::url
