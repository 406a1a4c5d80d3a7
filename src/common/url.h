// The origin of a URL: the part that says which server is talked to.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::url {

// "scheme://host:port" with scheme and host in lower case and the port
// always written (80 for http, 443 for https when the URL has none);
// empty when `text` is no http or https URL with a host, or its port is no
// number from 1 to 65535. Surrounding white space is ignored and so is a
// user name before the host.
std::string origin(std::string_view text);

// Whether both URLs have an origin and it is the same.
bool sameOrigin(std::string_view a, std::string_view b);

}  // namespace tarvo::url
