/*
 * Performs one blocking HTTP or HTTPS transfer through the libcurl functions that loadCurl
 * supplies. send sets up a handle, points it at state on its own stack and runs it; during that
 * call libcurl calls back to deliver the body and to report progress. Afterwards an overflow is
 * looked at first, then libcurl's result, then the status. An answer with an error status such as
 * 404 still counts as a successful exchange.
 */
#include "http/http.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/strings.h"
#include "http/curl_loader.h"

namespace tarvo::http {

namespace {

// Verifying against the hashed directory loads only the certificates a
// handshake needs instead of parsing the whole bundle per connection.
constexpr const char* kTrustDirectory = "/etc/ssl/certs";

// Where the answer's body goes, up to its limit.
struct BodySink {
  std::string& body;
  int64_t limit;
  // Tells an answer over the limit from other write failures, which libcurl reports with the same
  // code.
  bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
  auto& sink = *static_cast<BodySink*>(target);
  size_t bytes = size * count;
  // Tested before appending, so the body never passes the limit: with 8 bytes held and a limit of
  // 10, a chunk of 2 fits and a chunk of 3 ends the transfer.
  if (static_cast<int64_t>(sink.body.size() + bytes) > sink.limit) {
    sink.overflowed = true;
    return 0;  // anything but `bytes` ends the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

struct Progress {
  const CurlApi* curl;
  CURL* handle;
  const Request& request;
  bool request_out = false;
};

// libcurl calls this as a transfer moves on, also between sending the
// request and the answer's arrival.
int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& progress = *static_cast<Progress*>(data);
  if (!progress.request_out) {
    long sent = 0;
    progress.curl->easy_getinfo(progress.handle, CURLINFO_REQUEST_SIZE, &sent);
    // Once set, this stays set, which keeps on_request_out to a single run however often libcurl
    // calls.
    progress.request_out = sent > 0;
    if (progress.request_out && progress.request.on_request_out) progress.request.on_request_out();
  }
  const std::atomic<bool>* abort = progress.request.abort;
  // A nonzero result makes libcurl stop, and send then reports a Transport failure.
  return abort != nullptr && abort->load() ? 1 : 0;
}

bool validMethod(const std::string& method) {
  // The loop below would accept an empty method.
  if (method.empty()) return false;
  for (unsigned char c : method)
    if (!std::isalnum(c) && !std::strchr("!#$%&'*+-.^_`|~", c)) return false;
  return true;
}

std::string reason(const CurlApi& curl, CURL* handle, CURLcode code, const char* detail, long time_limit_ms) {
  if (code == CURLE_OPERATION_TIMEDOUT)
    return "request timeout: no complete response within " + std::to_string(time_limit_ms) + " ms";
  if (code == CURLE_COULDNT_CONNECT) {
    // The system's error gives the plain cause, such as "connect: connection refused"; without
    // one, libcurl's own text is used.
    long os_errno = 0;
    curl.easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
    if (os_errno != 0) return "connect: " + strings::toLower(std::strerror(static_cast<int>(os_errno)));
  }
  return *detail ? std::string(detail) : curl.easy_strerror(code);
}

// Whether a transfer may use TLS: anything but a plain-HTTP URL, and a
// plain-HTTP one that a proxy (possibly reached over TLS) may carry.
bool mayUseTls(const std::string& url) {
  // A wrong "true" costs only start-up time, while a wrong "false" would skip reading the TLS
  // settings, so doubtful cases count as TLS. Redirects need no thought: libcurl follows none
  // unless told to.
  if (strings::toLower(url.substr(0, 7)) != "http://") return true;
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* proxy = std::getenv(name);
    if (proxy != nullptr && *proxy != '\0') return true;
  }
  return false;
}

struct HandleCloser {
  const CurlApi* curl;
  void operator()(CURL* h) const { curl->easy_cleanup(h); }
};
struct ListCloser {
  const CurlApi* curl;
  void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};

}  // namespace

Status send(const Request& request, Response& response) {
  auto failure = [&](const std::string& why, ErrorKind kind = ErrorKind::Transport) {
    return Error(request.method + " \"" + request.url + "\": " + why, kind);
  };
  if (!validMethod(request.method)) return failure("invalid method");
  std::string load_error;
  const CurlApi* curl = loadCurl(mayUseTls(request.url), &load_error);
  if (curl == nullptr) return failure(load_error);

  std::unique_ptr<CURL, HandleCloser> handle(curl->easy_init(), HandleCloser{curl});
  if (!handle) return failure("cannot create a transfer");
  CURL* h = handle.get();
  std::unique_ptr<curl_slist, ListCloser> headers(nullptr, ListCloser{curl});
  // libcurl would add "Accept: */*" and, for larger bodies, "Expect:".
  for (const std::string& line : {std::string("Accept:"), std::string("Expect:")})
    headers.reset(curl->slist_append(headers.release(), line.c_str()));
  // Appending returns the list's head, so ownership is released for the call and taken back with
  // the result; a plain reset would free the list still in use.
  for (const auto& line : request.headers) headers.reset(curl->slist_append(headers.release(), line.c_str()));

  char detail[CURL_ERROR_SIZE] = {0};
  // Clears what an earlier exchange left, since the body is appended to.
  response = {};
  curl->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // CURLOPT_CUSTOMREQUEST changes only the word sent; this and the post options decide how the
  // transfer behaves. A GET with a body therefore still says GET.
  if (request.method == "GET") curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (request.body || request.method == "POST") {
    const std::string& body = request.body ? *request.body : std::string();
    // The size must be set before the body: libcurl copies at the next call and would otherwise
    // stop at the first zero byte.
    curl->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl->easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  // Keeps libcurl from using signals for timeouts, which would be unsafe with transfers on several
  // threads.
  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (curl->share != nullptr) curl->easy_setopt(h, CURLOPT_SHARE, curl->share);
  // Clears the built-in bundle path, which would otherwise be loaded besides the directory.
  curl->easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl->easy_setopt(h, CURLOPT_CAPATH, kTrustDirectory);
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  BodySink sink{response.body, request.max_answer_bytes};
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  Progress progress{curl, h, request};
  // Progress calls are off by default; without this neither the abort flag nor on_request_out
  // would work.
  curl->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl->easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  CURLcode code = curl->easy_perform(h);
  // Comes before the check of the code, which would report the stopped write as a Transport
  // failure. The partial body is dropped.
  if (sink.overflowed) {
    response.body = {};
    return failure("the answer is larger than the limit of " + std::to_string(request.max_answer_bytes) + " bytes",
                   ErrorKind::BadResponse);
  }
  // On these failures the status stays 0, but the body may hold what had arrived.
  if (code != CURLE_OK)
    return failure(reason(*curl, h, code, detail, static_cast<long>(request.time_limit.count())),
                   code == CURLE_OPERATION_TIMEDOUT ? ErrorKind::Timeout : ErrorKind::Transport);
  curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  curl_off_t retry_after = 0;
  if (curl->easy_getinfo(h, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK) response.retry_after_seconds = retry_after;
  return ok();
}

}  // namespace tarvo::http
