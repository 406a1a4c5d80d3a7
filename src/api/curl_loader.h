// libcurl and its ~30 dependent libraries cost more start-up time than the
// rest of the program, so they are opened on the first request only.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tarvo::api {

struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// The loaded and globally initialised library, or null with `error` set.
// Safe to call from any thread; loads at most once per process.
const CurlApi* loadCurl(std::string* error = nullptr);

}  // namespace tarvo::api
