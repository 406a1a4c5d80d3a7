#include "common/web_address.h"

#include <gtest/gtest.h>

#include "common/strings.h"

namespace tarvo::web {
namespace {

// Two URLs of one origin reach the same server the same way; the token of
// one may go with requests to the other. Anything unclear is no origin.
TEST(Origin, IsSchemeHostAndPortNormalised) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/api/v1/cli", "http://127.0.0.1:8080"},
      {"  HTTPS://LocalHost/api?x=1#top ", "https://localhost:443"},
      {"http://localhost", "http://localhost:80"},
      {"https://localhost:0443/x", "https://localhost:443"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"http://user:pw@127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      // The host ends where the path, the query or the fragment begins.
      {"http://localhost#@127.0.0.1/x", "http://localhost:80"},
      {"http://localhost?@127.0.0.1/x", "http://localhost:80"},
      {"http://127.0.0.1:8080@localhost/x", "http://localhost:80"},
      // No origin: not http(s), no host, or a port or host that is not one.
      {"ftp://localhost/x", ""},
      {"localhost/telemetry.php", ""},
      {"/api/v1/cli/telemetry.php", ""},
      {"", ""},
      {"http:///x", ""},
      {"http://:8080/x", ""},
      {"http://localhost:/x", ""},
      {"http://localhost:0/x", ""},
      {"http://localhost:65536/x", ""},
      {"http://localhost:80x/x", ""},
      {"http://localhost:-80/x", ""},
      {"http://localhost:80:81/x", ""},
      {"http://local host/x", ""},
      {"http://localhost\\evil/x", ""},
      {"http://[::1/x", ""},
      {"http://[]:8080/x", ""},
  };
  for (const Case& c : cases) {
    auto address = parseAddress(strings::trimSpace(c.url));
    EXPECT_EQ(address ? address->origin() : "", c.origin) << c.url;
  }
}

TEST(Origin, SameOnlyWhenBothHaveOneAndItMatches) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const Case cases[] = {
      {"https://localhost/api/v1/cli", "https://localhost/api/v1/cli/telemetry.php", true},
      {"https://localhost/api", "HTTPS://LOCALHOST:443/collect", true},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8081/api", false},
      {"http://127.0.0.1:8080/api", "http://localhost:8080/api", false},
      {"https://127.0.0.1:8080/api", "http://127.0.0.1:8080/api", false},
      {"http://127.0.0.1/api", "http://127.0.0.10/api", false},
      {"https://localhost/api", "http://localhost:443/api", false},
      {"", "", false},
      {"ftp://localhost/", "ftp://localhost/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace tarvo::web
