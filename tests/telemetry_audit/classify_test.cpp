/*
 * Checks the functions that turn request and command text into short telemetry labels, and the one
 * that asks whether standard output is a terminal. Most tests walk a table of inputs with the
 * expected result and stream the input into the failure message, so that a failing row can be told
 * from the others. The terminal test cannot use a table: it swaps descriptor 1 for a file, a pipe
 * and a pseudo-terminal in turn and restores it after each check.
 */
#include "telemetry/classify.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "support.h"

namespace tarvo::telemetry {
namespace {

TEST(NormalizeRoute, DropsQueryAndLeadingSlashAndReplacesIds) {
  struct Case {
    std::string_view endpoint;
    std::string_view route;
  };
  // Blanks must go before the slash is looked for, or " /orders/12345/items " would keep its
  // slash. A lone 0 is an id because it is all decimal digits, while 7f has a letter and is too
  // short for the hex rule.
  const Case cases[] = {
      {"product.php?id=TM279", "product.php"},
      {" /orders/12345/items ", "orders/:id/items"},
      {"search.php?q=drill&page=1", "search.php"},
      {"account/address/list.php", "account/address/list.php"},
      {"files/cafe12/abc12", "files/:id/abc12"},  // six hex digits are an id, five are not
      {"x/DEADBEEF/0/7f", "x/:id/:id/7f"},
      {"//a", "/a"},  // only one leading slash goes
      {"a//b/", "a//b/"},
      {"", ""},
      {"   ", ""},
      {"?id=1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeRoute(c.endpoint), c.route) << c.endpoint;
}

TEST(InferCommerceAction, NamesTheFiveShoppingStepsOnly) {
  struct Case {
    std::string_view method;
    std::string_view route;
    std::string_view action;
  };
  // The last four rows expect no action: the method is matched with its case, and the route must
  // already have lost its leading slash, as normalizeRoute leaves it.
  const Case cases[] = {
      {"GET", "product.php", "product_view"},
      {"POST", "cart/add.php", "add_to_cart"},
      {"GET", "compare.php", "compare"},
      {"POST", "checkout/generate.php", "checkout_start"},
      {"POST", "payment_confirm.php", "checkout_payment_confirm"},
      {"POST", "product.php", ""},
      {"get", "product.php", ""},
      {"GET", "/product.php", ""},
      {"GET", "cart.php", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(inferCommerceAction(c.method, c.route), c.action) << c.method << ' ' << c.route;
}

TEST(ClassifyError, TakesTheFirstMatchingWordOfTheLowerCasedText) {
  struct Case {
    std::optional<std::string_view> text;
    std::string_view error_class;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"Post \"https://x/api\": context deadline exceeded (Client.Timeout exceeded)", "timeout"},
      {"dial tcp 127.0.0.1:1: Connection Refused", "connection_refused"},
      {"API error: stok habis", "api_error"},
      {"HTTP 401: Unauthorized", "unauthorized"},
      {"api error: request timeout", "timeout"},  // order of the rules decides
      {"dry-run: POST cart/add.php", "general_error"},
      {"", "general_error"},
  };
  for (const Case& c : cases) {
    // A default Status means no error, so nullopt expects an empty class, whereas an empty text is
    // still an error and ends up as general_error.
    Status error;
    if (c.text) error = Error(std::string(*c.text));
    EXPECT_EQ(classifyError(error), c.error_class) << c.text.value_or("(none)");
  }
}

TEST(InferChannel, TuiOnlyForATuiWordAfterASpace) {
  EXPECT_EQ(inferChannel("tarvo tui"), "tui");
  EXPECT_EQ(inferChannel("TARVO TUI"), "tui");
  EXPECT_EQ(inferChannel("tarvo tuition"), "tui");  // a contained word counts
  EXPECT_EQ(inferChannel("tui"), "cli");
  EXPECT_EQ(inferChannel("tarvo cart add"), "cli");
  EXPECT_EQ(inferChannel(""), "cli");
}

TEST(HashSubject, Sha256OfTheTrimmedValueInLowerCaseHex) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(hashSubject("abc"), abc);
  EXPECT_EQ(hashSubject(" abc\n"), abc);
  // A blank value gives an empty string, not the digest of zero bytes.
  EXPECT_EQ(hashSubject(""), "");
  EXPECT_EQ(hashSubject("  \t"), "");
}

// Points standard output at another file for the duration of a check.
bool isTTYWithStdoutOn(int fd) {
  // Text still in the stdio buffer would otherwise be written to the substitute if a flush came
  // during the swap.
  fflush(stdout);
  // This duplicate keeps the real output open while dup2 replaces descriptor 1, so that there is
  // something to restore.
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  bool tty = isTTY();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return tty;
}

TEST(IsTTY, OnlyACharacterDeviceCounts) {
  test_support::TempDir dir;
  int file = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_FALSE(isTTYWithStdoutOn(file));
  ::close(file);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(isTTYWithStdoutOn(pipe_ends[1]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // The terminal side can be opened only once grantpt and unlockpt have succeeded on the master.
  int terminal = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_TRUE(isTTYWithStdoutOn(terminal));
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace tarvo::telemetry
