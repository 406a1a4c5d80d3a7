// What the local shop reads from a request: the JSON body with its typed
// member reads, and whole-number query parameters. The first line of the
// input is the query ("a=1&b=x"), the rest the body.
#include <cstdint>
#include <string>

#include "api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view query = input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? "" : input.substr(newline + 1);

  tarvo::shop::ApiRequest request;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = pair.find('=');
    request.query.emplace(std::string(pair.substr(0, eq)),
                          eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  for (const auto& [name, value] : request.query) (void)tarvo::shop::query_integer(request, name, 0);

  std::string problem;
  if (auto parsed = tarvo::shop::parse_object(body, problem)) {
    tarvo::shop::Fields fields(*parsed);
    (void)fields.text("email");
    (void)fields.required_text("kode");
    (void)fields.integer("qty", 1);
    (void)fields.required_integer("id");
  }
  return 0;
}
