// The system's OpenSSL configuration (its TLS policy) must govern every TLS
// transfer, also in a process whose first transfer was plain HTTP and so
// set the TLS library up without it. Each case runs in a fresh process:
// what libcurl and OpenSSL set up happens once per process.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "http/curl_loader.h"

namespace tarvo::testing {
namespace {

// A configuration whose system-wide TLS floor is 1.3, where OpenSSL's own
// default leaves it open.
std::string useTls13Floor() {
  char path[] = "/tmp/tarvo-openssl-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) std::_Exit(2);
  ::close(fd);
  std::ofstream(path) << "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = floor\n"
                         "[floor]\nMinProtocol = TLSv1.3\n";
  ::setenv("OPENSSL_CONF", path, 1);
  return path;
}

long clientFloor() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  long floor = context ? SSL_CTX_get_min_proto_version(context) : -1;
  SSL_CTX_free(context);
  return floor;
}

// Loads libcurl for each kind of transfer in turn and exits 0 when a TLS
// context then has `expected` as its floor.
[[noreturn]] void loadThenCheck(std::initializer_list<bool> transfers_use_tls, long expected) {
  std::string config = useTls13Floor();
  for (bool tls : transfers_use_tls)
    if (http::loadCurl(tls) == nullptr) std::_Exit(3);
  long floor = clientFloor();
  ::unlink(config.c_str());
  std::_Exit(floor == expected ? 0 : 1);
}

class TlsSettings : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TlsSettings, ApplyWhenTheFirstTransferUsesTls) {
  EXPECT_EXIT(loadThenCheck({true}, TLS1_3_VERSION), ::testing::ExitedWithCode(0), "");
}

TEST_F(TlsSettings, ApplyToATlsTransferAfterPlainHttp) {
  EXPECT_EXIT(loadThenCheck({false, true}, TLS1_3_VERSION), ::testing::ExitedWithCode(0), "");
}

// The saving itself: a process that only speaks plain HTTP never reads them.
TEST_F(TlsSettings, AreNotReadForPlainHttpOnly) {
  EXPECT_EXIT(loadThenCheck({false}, 0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarvo::testing
