/*
 * Reduces raw request, error and user values to coarse labels for telemetry events. An endpoint
 * first has its id segments replaced, and the resulting route, paired with its method, is then
 * looked up in a fixed table of shopping steps. Error text is matched against an ordered list of
 * markers, and the user's value is trimmed and hashed. No state is kept between calls, so any
 * thread may call these functions.
 */
#include "telemetry/classify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

// The digest's own functions, deprecated in OpenSSL 3 in favour of EVP: an
// EVP digest first sets up the provider machinery and reads the OpenSSL
// configuration, about 5 million instructions (a millisecond) that every
// command with telemetry on would pay for one hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "common/strings.h"

namespace tarvo::telemetry {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Ids in paths: all decimal digits, or at least six hexadecimal digits.
bool isDynamicSegment(std::string_view segment) {
  // std::all_of is true for an empty range, so without this check "a//b" would become "a/:id/b".
  if (segment.empty()) return false;
  auto all = [&](bool (*digit)(char)) { return std::all_of(segment.begin(), segment.end(), digit); };
  // "7" and "12ab9f" count as ids and "12ab" does not. A word made only of the letters a to f also
  // counts from six letters on, as "facade" does.
  return all(isDecimalDigit) || (segment.size() >= 6 && all(isHexDigit));
}

struct CommerceStep {
  std::string_view method;
  std::string_view route;
  std::string_view action;
};

// Matched exactly against normalizeRoute's result, so a route here has no leading "/" and no
// query, and its method is in upper case.
constexpr std::array<CommerceStep, 5> kCommerceSteps = {{
    {"GET", "product.php", "product_view"},
    {"POST", "cart/add.php", "add_to_cart"},
    {"GET", "compare.php", "compare"},
    {"POST", "checkout/generate.php", "checkout_start"},
    {"POST", "payment_confirm.php", "checkout_payment_confirm"},
}};

struct ErrorClass {
  std::string_view marker;
  std::string_view name;
};

// First match wins.
constexpr std::array<ErrorClass, 4> kErrorClasses = {{
    {"timeout", "timeout"},
    {"connection refused", "connection_refused"},
    {"api error", "api_error"},
    {"unauthorized", "unauthorized"},
}};

}  // namespace

std::string normalizeRoute(std::string_view endpoint) {
  std::string path = strings::trimSpace(endpoint);
  // Without a "?" find gives npos, and substr then keeps the whole path.
  path = path.substr(0, path.find('?'));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string route;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    // "/orders/123/items?x=1" arrives here as "orders/123/items" and leaves as "orders/:id/items".
    // For the last segment npos serves as the length, meaning the rest of the path.
    std::string_view segment = std::string_view(path).substr(start, slash == std::string::npos ? slash : slash - start);
    route += isDynamicSegment(segment) ? std::string_view(":id") : segment;
    if (slash == std::string::npos) return route;
    route += '/';
    start = slash + 1;
  }
}

std::string_view inferCommerceAction(std::string_view method, std::string_view route) {
  for (const CommerceStep& step : kCommerceSteps)
    if (step.method == method && step.route == route) return step.action;
  return {};
}

std::string_view classifyError(const Status& error) {
  if (!error) return {};
  // The markers are in lower case, so the text must be too. "API error: timeout" gives "timeout",
  // as that rule stands before "api error".
  std::string text = strings::toLower(error->text());
  for (const ErrorClass& rule : kErrorClasses)
    if (text.find(rule.marker) != std::string::npos) return rule.name;
  return "general_error";
}

std::string_view inferChannel(std::string_view command) {
  // The space is part of the match: "tarvo tui" gives "tui", a bare "tui" gives "cli".
  return strings::toLower(command).find(" tui") != std::string::npos ? "tui" : "cli";
}

bool isTTY() {
  struct stat st {};
  return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

std::string hashSubject(std::string_view value) {
  std::string subject = strings::trimSpace(value);
  // An empty result makes the event omit its subject_hash, where hashing nothing would give all
  // users without a subject the same hash.
  if (subject.empty()) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, subject.data(), subject.size()) != 1 ||
      SHA256_Final(digest, &context) != 1)
    return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    // High half first: byte 0x3A becomes "3" and then "a".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace tarvo::telemetry
