// Where an http or https address points: its scheme, host and port. The
// configuration checks the addresses a person gives it, an error about an
// unreachable shop names the host and port without the rest, and the
// shop's token goes only to a collector of the shop's own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::web {

struct Address {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // a name, an IPv4 address or a bracketed IPv6 address
  int port = 0;        // the written one, else the scheme's own

  // "host:port", as a person types it to reach the server.
  std::string hostAndPort() const { return host + ":" + std::to_string(port); }
  // "scheme://host:port" with the host in lower case and the port always
  // written: two addresses of one origin reach the same server the same way.
  std::string origin() const;
};

// The parts of `text`; none unless it is an http or https address with a
// host (and, when written, a port from 1 to 65535), free of white space and
// control characters. User information before the host is skipped.
std::optional<Address> parseAddress(std::string_view text);

// Whether both texts, white space around them ignored, are addresses of the
// same origin; an address that cannot be read has none.
bool sameOrigin(std::string_view a, std::string_view b);

}  // namespace tarvo::web
