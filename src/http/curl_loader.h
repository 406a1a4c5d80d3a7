// libcurl and its ~30 dependent libraries cost more start-up time than the
// rest of the program, so they are opened on the first request only.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tarvo::http {

struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  // One connection cache (with DNS answers and TLS sessions) for every
  // transfer of the process, so that requests to the same shop reuse one
  // kept-alive connection, whichever thread sends them.
  CURLSH* share;
};

// The loaded and globally initialised library, or null with `error` set,
// ready for a transfer that may (`tls`) or certainly does not use TLS.
// Safe to call from any thread; loads at most once per process.
const CurlApi* loadCurl(bool tls, std::string* error = nullptr);

}  // namespace tarvo::http
