#include "http/curl_loader.h"

#include <dlfcn.h>

#include <mutex>

#include <openssl/conf.h>
#include <openssl/crypto.h>

// librtmp and libldap, two of libcurl's dependencies, link GnuTLS, whose
// constructor sets up its whole ASN.1 and cipher state as the library is
// opened: about a twentieth of a request's instructions. The transfers here
// are restricted to HTTP and HTTPS over OpenSSL and never reach GnuTLS, so
// this (exported, see CMakeLists.txt) overrides the library's own hook that
// lets a program skip that implicit set-up.
extern "C" __attribute__((visibility("default"))) int _gnutls_global_init_skip() { return 1; }

namespace tarvo::http {

namespace {

struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
  bool tls_settings_loaded = false;
};

// libcurl asks for these around every use of the shared cache; one lock per
// kind of shared data. Never destroyed: transfers may run while the process
// exits.
std::mutex& shareLock(curl_lock_data data) {
  static auto* locks = new std::mutex[CURL_LOCK_DATA_LAST];
  return locks[data];
}
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLock(data).lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareLock(data).unlock(); }

template <class Fn>
bool bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
  return slot != nullptr;
}

// libcurl's global set-up initialises OpenSSL in full: it reads the system's
// OpenSSL configuration and loads every error text, about an eighth of a
// plain-HTTP request's instructions, none of which such a request uses. So
// when the process's first transfer needs no TLS, both are skipped. Should a
// later transfer need TLS after all, the configuration is read before it
// (loadTlsSettings); the error texts stay out, so its TLS errors show
// OpenSSL's codes without their wording.
void initialiseTlsLibrary(bool tls) {
  if (!tls) (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
}

// What OpenSSL's own start-up does with its configuration: the system-wide
// TLS policy (protocol floor, cipher list) applies to every handshake.
void loadTlsSettings() {
  OPENSSL_load_builtin_modules();
  (void)CONF_modules_load_file(
      nullptr, nullptr,
      CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE | CONF_MFLAGS_IGNORE_RETURN_CODES);
}

Loaded open(bool tls) {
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
             bind(library, "curl_easy_setopt", a.easy_setopt) && bind(library, "curl_easy_perform", a.easy_perform) &&
             bind(library, "curl_easy_getinfo", a.easy_getinfo) && bind(library, "curl_easy_cleanup", a.easy_cleanup) &&
             bind(library, "curl_easy_strerror", a.easy_strerror) &&
             bind(library, "curl_slist_append", a.slist_append) &&
             bind(library, "curl_slist_free_all", a.slist_free_all);
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  all = all && bind(library, "curl_share_init", share_init) && bind(library, "curl_share_setopt", share_setopt);
  if (!all) {
    loaded.error = "cannot load libcurl: missing symbols";
    return loaded;
  }
  // Initialised once and never cleaned up: the process may exit while a
  // background transfer is still running.
  initialiseTlsLibrary(tls);
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.error = "cannot initialise libcurl";
    return loaded;
  }
  a.share = share_init();
  if (a.share != nullptr) {
    share_setopt(a.share, CURLSHOPT_LOCKFUNC, lockShare);
    share_setopt(a.share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
      share_setopt(a.share, CURLSHOPT_SHARE, data);
  }
  loaded.ok = true;
  loaded.tls_settings_loaded = tls;
  return loaded;
}

}  // namespace

const CurlApi* loadCurl(bool tls, std::string* error) {
  static std::once_flag once, tls_once;
  static Loaded loaded;
  std::call_once(once, [tls] { loaded = open(tls); });
  if (!loaded.ok) {
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }
  if (tls && !loaded.tls_settings_loaded) std::call_once(tls_once, loadTlsSettings);
  return &loaded.api;
}

}  // namespace tarvo::http
