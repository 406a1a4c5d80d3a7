#include "api/curl_loader.h"

#include <dlfcn.h>

#include <mutex>

namespace tarvo::api {

namespace {

struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
};

template <class Fn>
bool bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
  return slot != nullptr;
}

Loaded open() {
  Loaded loaded;
  // Lazy binding: a command uses a handful of the functions of libcurl and
  // its ~30 libraries, so resolving all of them up front is wasted work.
  void* library = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    loaded.error = std::string("cannot load libcurl: ") + (why ? why : "unknown reason");
    return loaded;
  }
  CurlApi& a = loaded.api;
  decltype(&curl_global_init) global_init = nullptr;
  bool all = bind(library, "curl_global_init", global_init) && bind(library, "curl_easy_init", a.easy_init) &&
             bind(library, "curl_easy_setopt", a.easy_setopt) &&
             bind(library, "curl_easy_perform", a.easy_perform) &&
             bind(library, "curl_easy_getinfo", a.easy_getinfo) &&
             bind(library, "curl_easy_cleanup", a.easy_cleanup) &&
             bind(library, "curl_easy_strerror", a.easy_strerror) &&
             bind(library, "curl_slist_append", a.slist_append) &&
             bind(library, "curl_slist_free_all", a.slist_free_all);
  if (!all) {
    loaded.error = "cannot load libcurl: missing symbols";
    return loaded;
  }
  // Initialised once and never cleaned up: the process may exit while a
  // background transfer is still running.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.error = "cannot initialise libcurl";
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

}  // namespace

const CurlApi* loadCurl(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = open(); });
  if (!loaded.ok && error != nullptr) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace tarvo::api
