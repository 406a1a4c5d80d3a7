// One landing load of the UI (the facade's getHomePageData: three requests
// one after another) against BASE_URL, timed from a fresh process so that
// the connection cache starts empty. libcurl is opened before the clock
// starts: the figure is the requests, not the library's start-up.
//
// Usage: tarvo_landing_bench BASE_URL    prints the load's wall time in ms

#include <chrono>
#include <cstdio>
#include <string>

#include "http/curl_loader.h"
#include "service/service.h"

int main(int argc, char** argv) {
  using namespace tarvo;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BASE_URL\n", argv[0]);
    return 2;
  }
  std::string error;
  if (http::loadCurl(&error) == nullptr) {
    std::fprintf(stderr, "libcurl: %s\n", error.c_str());
    return 1;
  }
  service::Service svc(api::NewClient(config::Config{.BaseURL = argv[1]}, false));
  auto start = std::chrono::steady_clock::now();
  Result<service::HomePageData> home = svc.getHomePageData();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!home) {
    std::fprintf(stderr, "landing load failed: %s\n", home.error().text().c_str());
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}
