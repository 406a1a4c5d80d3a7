/*
 * Checks the audit log from the form of one entry up to the lines that whole requests leave in a
 * file. Entries are turned to JSON directly first; then a fixture with a temporary directory logs
 * through AuditLog and reads the file back. Because the file only grows during a test, the fixture
 * counts the lines already seen and compares just the newest, with its time and duration replaced
 * by fixed marks. Further tests cover where the log goes, the permissions of its directories, the
 * cutting of long values and the entry for each outcome of a request.
 */
#include "audit/audit_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "config/config.h"
#include "json/parse.h"
#include "scratch_home.h"
#include "support.h"

namespace tarvo::audit {
namespace {

using namespace std::chrono_literals;
using test_support::readLines;
using test_support::TempDir;
using test_support::withStableFields;

// The parser returns its error, so false means success; text that fails to parse is shown in the
// failure.
nlohmann::json parsed(std::string_view text) {
  nlohmann::json value;
  EXPECT_FALSE(json::parse(text, value)) << text;
  return value;
}

TEST(Entry, JsonFormKeepsFieldOrderAndOmitsEmptyMembers) {
  Entry full;
  full.Timestamp = "2025-03-01T14:05:09.5+07:00";
  full.Command = "tarvo cart add";
  full.Method = "POST";
  full.Endpoint = "cart/add.php?x=1";
  full.DryRun = true;
  full.Simulated = true;
  full.StatusCode = 200;
  full.DurationMS = 12;
  full.Success = true;
  full.RequestBody = parsed(R"({"qty":2,"kode":"TM279"})");
  full.Response = parsed(R"({"ok":true})");
  full.Error = "API error: <b>";
  EXPECT_EQ(json::toJson(full, json::Layout::Compact),
            R"({"timestamp":"2025-03-01T14:05:09.5+07:00","command":"tarvo cart add","method":"POST",)"
            R"("endpoint":"cart/add.php?x=1","dry_run":true,"simulated":true,"status_code":200,"duration_ms":12,)"
            R"("success":true,"request_body":{"kode":"TM279","qty":2},"response":{"ok":true},)"
            R"("error":"API error: \u003cb\u003e"})");

  // Four members are written even when empty: timestamp, method, endpoint and success. A zero
  // status or duration, false flags and empty texts are left out.
  Entry bare;
  EXPECT_EQ(json::toJson(bare, json::Layout::Compact), R"({"timestamp":"","method":"","endpoint":"","success":false})");
}

class AuditLogTest : public ::testing::Test {
 protected:
  // The one line written since the last call, made comparable.
  std::string onlyNewLine() {
    // Reads the whole file each time; seen_ tells how many of its lines earlier checks have
    // accounted for.
    std::vector<std::string> lines = readLines(path_);
    if (lines.size() != seen_ + 1) {
      ADD_FAILURE() << "expected one new line, found " << lines.size() - seen_;
      // Catches up with the file even on failure, so one surplus line does not make the following
      // checks fail too.
      seen_ = lines.size();
      return {};
    }
    seen_ = lines.size();
    return withStableFields(lines.back());
  }

  // Must stay declared before path_, whose initialiser calls it.
  TempDir dir_;
  std::string path_ = dir_.file("logs/audit.log");
  size_t seen_ = 0;
  AuditLog log_;
};

TEST_F(AuditLogTest, LogStampsFillsCommandAndRedacts) {
  // The padding around path and command must be trimmed: the line is then found at path_, and its
  // command has no spaces.
  log_ = AuditLog(true, "  " + path_ + "  ", " tarvo auth login ");
  Entry entry;
  entry.Timestamp = "caller's";
  entry.Method = "POST";
  entry.Endpoint = "login.php";
  entry.Success = false;
  entry.RequestBody = parsed(R"({"email":"a@b.c","password":"hunter2"})");
  entry.Response = parsed(R"({"ok":true,"token":"t0k","refresh_token":"r3f"})");
  // The error holds a bearer token, and the whole text is expected to be replaced, not just the
  // token.
  entry.Error = " sent Authorization: Bearer t0k ";
  log_.log(entry);
  EXPECT_EQ(onlyNewLine(), R"({"timestamp":"T","command":"tarvo auth login","method":"POST","endpoint":"login.php",)"
                           R"("success":false,"request_body":{"email":"a@b.c","password":"[redacted]"},)"
                           R"("response":{"ok":true,"refresh_token":"[redacted]","token":"[redacted]"},)"
                           R"("error":"[redacted]"})");

  // The first entry had no command and took the log's; an entry that brings its own keeps it.
  entry.Command = "tarvo other";
  entry.Error = "   ";  // kept as it is, and written since it is not empty
  // Null bodies are left out of the line altogether, not written as null.
  entry.RequestBody = nullptr;
  entry.Response = nullptr;
  log_.log(entry);
  EXPECT_EQ(onlyNewLine(), R"({"timestamp":"T","command":"tarvo other","method":"POST","endpoint":"login.php",)"
                           R"("success":false,"error":"   "})");
}

TEST_F(AuditLogTest, WritesNothingWhileDisabledOrUnconfigured) {
  Entry entry;
  entry.Method = "GET";
  // log_ is still default-constructed here, the unconfigured case; the next one has a path but is
  // switched off.
  log_.log(entry);
  log_ = AuditLog(false, path_, "tarvo");
  log_.log(entry);
  // Looks for the directory rather than the file: a log that writes nothing must not create its
  // folder either.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("logs")));
}

TEST_F(AuditLogTest, BlankPathSelectsHomeAndUnknownHomeLogsNothing) {
  const char* old_home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old_home ? old_home : "";
  ::setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(DefaultPath(), dir_.file(".tarvo/logs/audit.log"));
  // A path of blanks counts as none given, so the entry must land in the default place under the
  // HOME set above.
  log_ = AuditLog(true, "   ", "tarvo");
  Entry entry;
  entry.Method = "GET";
  log_.log(entry);
  EXPECT_EQ(readLines(dir_.file(".tarvo/logs/audit.log")).size(), 1u);

  ::setenv("HOME", "", 1);
  // An empty HOME and an unset one are treated alike: there is no default path.
  EXPECT_EQ(DefaultPath(), "");
  ::unsetenv("HOME");
  EXPECT_EQ(DefaultPath(), "");
  // If HOME was unset at the start, the unsetenv above has already restored that state.
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
}

// Whichever file is written first, the configuration directory comes out
// private; here the audit log is the first. (HOME is a scratch directory in
// this program, so the configuration directory is one too.)
TEST_F(AuditLogTest, TheFirstEntryInsideTheConfigurationDirectoryMakesItPrivate) {
  const std::filesystem::path config_dir = config::ConfigDir();
  // Removes what earlier tests may have left, so that logging has to create both directories
  // itself.
  std::filesystem::remove_all(config_dir);
  log_ = AuditLog(true, (config_dir / "logs" / "audit.log").string(), "tarvo");
  Entry entry;
  entry.Method = "GET";
  log_.log(entry);
  EXPECT_EQ(readLines((config_dir / "logs" / "audit.log").string()).size(), 1u);
  auto mode = [](const std::filesystem::path& dir) { return std::filesystem::status(dir).permissions(); };
  // owner_all is mode 0700, and the comparison is exact: any group or other bit fails it.
  EXPECT_EQ(mode(config_dir), std::filesystem::perms::owner_all);
  EXPECT_EQ(mode(config_dir / "logs"), std::filesystem::perms::owner_all);
}

// A long string shown by its size and its end, where a cut shows.
::testing::AssertionResult sameString(const nlohmann::json& value, const std::string& expected) {
  // A value that is not a string is compared by its JSON text, so a wrong type gives a readable
  // failure instead of an exception.
  const std::string got = value.is_string() ? value.get<std::string>() : value.dump();
  if (got == expected) return ::testing::AssertionSuccess();
  auto end = [](const std::string& text) { return text.size() <= 40 ? text : "..." + text.substr(text.size() - 40); };
  return ::testing::AssertionFailure() << got.size() << " bytes ending \"" << end(got) << "\", not " << expected.size()
                                       << " bytes ending \"" << end(expected) << "\"";
}

// An argument of any size would otherwise land in the log in full, and
// more than once (the endpoint's query, the error that quotes the URL, the
// answer that echoes it). Written out, not taken from the code: 4096 bytes.
TEST_F(AuditLogTest, LongValuesAreCutAtACharacterBoundaryAndSayHowMuchWasLeftOut) {
  const std::string e_acute = "\u00e9";       // two bytes
  const std::string grinning = "\U0001F600";  // four bytes
  struct Case {
    const char* name;
    std::string value;
    std::string kept;
  };
  // The cut falls at the last whole character within 4096 bytes, and the note counts the bytes
  // dropped. With 4095 a's, a two-byte é and a z, the é would end at byte 4097, so it goes as
  // well: 4098 - 4095 = 3. Four mebibytes are 4194304 bytes, which leaves 4190208 after the first
  // 4096.
  const Case cases[] = {
      {"at the limit", std::string(4096, 'a'), std::string(4096, 'a')},
      {"one byte over", std::string(4097, 'a'), std::string(4096, 'a') + "... (1 more bytes)"},
      {"a character across the limit", std::string(4095, 'a') + e_acute + "z",
       std::string(4095, 'a') + "... (3 more bytes)"},
      {"a four-byte character across the limit", std::string(4093, 'a') + grinning,
       std::string(4093, 'a') + "... (4 more bytes)"},
      {"four mebibytes", std::string(4 << 20, 'q'), std::string(4096, 'q') + "... (4190208 more bytes)"},
  };
  log_ = AuditLog(true, path_, "tarvo search");
  for (const Case& c : cases) {
    Entry entry;
    entry.Method = "GET";
    entry.Endpoint = c.value;
    // The same value goes into four places, among them one nested in an array inside the response,
    // to show that the cut reaches every depth.
    entry.RequestBody = {{"q", c.value}};
    entry.Response = {{"ok", true}, {"results", {{{"echo", c.value}}}}};
    entry.Error = c.value;
    log_.log(entry);
    std::vector<std::string> lines = readLines(path_);
    // Counts the new line itself, as this loop does not go through onlyNewLine.
    ASSERT_EQ(lines.size(), ++seen_) << c.name;
    // Four cut values of 4096 bytes each, plus 1024 bytes for the notes and everything else in the
    // line: 17408 in all.
    EXPECT_LT(lines.back().size(), 4 * 4096 + 1024) << c.name;
    nlohmann::json written;
    ASSERT_FALSE(json::parse(lines.back(), written)) << c.name;
    EXPECT_TRUE(sameString(written["endpoint"], c.kept)) << c.name;
    EXPECT_TRUE(sameString(written["request_body"]["q"], c.kept)) << c.name;
    EXPECT_TRUE(sameString(written["response"]["results"][0]["echo"], c.kept)) << c.name;
    EXPECT_TRUE(sameString(written["error"], c.kept)) << c.name;
  }
}

// One request as the client would report it, with the exact line expected in the log.
struct PassCase {
  const char* name;
  RequestPass pass;
  std::string line;  // empty: no entry
};

RequestPass pass(PassOutcome outcome, std::string method, std::string endpoint, int status,
                 std::optional<std::string> error) {
  RequestPass p;
  p.outcome = outcome;
  p.method = std::move(method);
  p.endpoint = std::move(endpoint);
  p.status_code = status;
  if (error) p.error = Error(*error);
  // Dated 1.5 seconds back, so that the logged duration has a known lower bound without the test
  // having to sleep.
  p.started = std::chrono::steady_clock::now() - 1500ms;
  return p;
}

std::vector<PassCase> passCases() {
  std::vector<PassCase> cases;
  auto add = [&](const char* name, RequestPass p, std::string rest) {
    // Adds the start shared by every line; an empty rest stays empty and so keeps its meaning of
    // no entry.
    cases.push_back({name, std::move(p), rest.empty() ? "" : R"({"timestamp":"T","command":"tarvo cart add",)" + rest});
  };
  {
    // A simulated request counts as a success: its error text is not logged, a made-up response
    // stands in its place, and the padded lower-case method comes out as "POST".
    RequestPass p = pass(PassOutcome::Simulated, " post ", "cart/add.php", 0, "dry-run: POST cart/add.php");
    p.request_body = parsed(R"({"kode":"TM279","qty":1})");
    add("simulated", p,
        R"("method":"POST","endpoint":"cart/add.php","dry_run":true,"simulated":true,"duration_ms":D,"success":true,)"
        R"("request_body":{"kode":"TM279","qty":1},)"
        R"("response":{"dry_run":true,"message":"request simulated; no changes were made","ok":true}})");
  }
  // No answer arrived, so the status is 0 and is left out; the read error below did get a status
  // and shows it.
  add("transport error", pass(PassOutcome::TransportError, "GET", "product.php?id=TM279", 0, "connection refused"),
      R"("method":"GET","endpoint":"product.php?id=TM279","duration_ms":D,"success":false,"error":"connection refused"})");
  add("read error", pass(PassOutcome::ReadError, "GET", "cart.php", 200, "unexpected EOF"),
      R"("method":"GET","endpoint":"cart.php","status_code":200,"duration_ms":D,"success":false,"error":"unexpected EOF"})");
  {
    RequestPass p = pass(PassOutcome::BadEnvelope, "GET", "cart.php", 502, "HTTP 502: Bad Gateway");
    // A body that was not a usable envelope is logged as a plain JSON string.
    p.response_body = "Bad Gateway";
    add("bad envelope", p,
        R"("method":"GET","endpoint":"cart.php","status_code":502,"duration_ms":D,"success":false,)"
        R"("response":"Bad Gateway","error":"HTTP 502: Bad Gateway"})");
  }
  {
    RequestPass p = pass(PassOutcome::ShopError, "POST", "login.php", 401, "API error: wrong password");
    p.request_body = parsed(R"({"email":"a@b.c","password":"hunter2"})");
    // The refused login still logs both sides, with the password redacted in the request.
    p.response_value = parsed(R"({"ok":false,"error":"wrong password"})");
    add("shop error", p,
        R"("method":"POST","endpoint":"login.php","status_code":401,"duration_ms":D,"success":false,)"
        R"("request_body":{"email":"a@b.c","password":"[redacted]"},"response":{"error":"wrong password","ok":false},)"
        R"("error":"API error: wrong password"})");
  }
  {
    RequestPass p = pass(PassOutcome::ResultError, "GET", "cart.php", 200, "json: cannot decode string");
    p.response_value = parsed(R"({"ok":true,"items":"x"})");
    add("result error", p,
        R"("method":"GET","endpoint":"cart.php","status_code":200,"duration_ms":D,"success":false,)"
        R"("response":{"items":"x","ok":true},"error":"json: cannot decode string"})");
  }
  {
    RequestPass p = pass(PassOutcome::SuccessWithoutResult, "POST", "login.php", 200, std::nullopt);
    // Without a decoded result the whole answer is logged, including the member "extra", and the
    // tokens in it are redacted.
    p.response_value = parsed(R"({"ok":true,"token":"t0k","refresh_token":"r3f","extra":1})");
    add("success without record", p,
        R"("method":"POST","endpoint":"login.php","status_code":200,"duration_ms":D,"success":true,)"
        R"("response":{"extra":1,"ok":true,"refresh_token":"[redacted]","token":"[redacted]"}})");
  }
  {
    RequestPass p = pass(PassOutcome::SuccessWithResult, "GET", "balance.php", 200, std::nullopt);
    p.response_value = parsed(R"({"ok":true,"saldo":1500,"undeclared":"x"})");
    // With a decoded result, that is what gets logged rather than the raw answer: "undeclared" is
    // missing from the expected line.
    p.result = parsed(R"({"ok":true,"saldo":1500})");
    add("success with record", p,
        R"("method":"GET","endpoint":"balance.php","status_code":200,"duration_ms":D,"success":true,)"
        R"("response":{"ok":true,"saldo":1500}})");
  }
  // Neither a pass that ended in a token refresh nor a body that could not be encoded leaves an
  // entry.
  add("refreshed", pass(PassOutcome::Refreshed, "GET", "cart.php", 401, std::nullopt), "");
  add("encoding failure", pass(PassOutcome::EncodingFailure, "POST", "cart/add.php", 0, "json: unsupported value"), "");
  return cases;
}

TEST_F(AuditLogTest, EachPassOutcomeWritesItsEntry) {
  log_ = AuditLog(true, path_, "tarvo cart add");
  for (const PassCase& c : passCases()) {
    log_.logRequestPass(c.pass);
    // Read before onlyNewLine moves seen_ on; the unmasked last line is needed again below for its
    // real duration.
    std::vector<std::string> lines = readLines(path_);
    if (c.line.empty()) {
      // The count must stand where the previous case left it.
      EXPECT_EQ(lines.size(), seen_) << c.name;
      continue;
    }
    EXPECT_EQ(onlyNewLine(), c.line) << c.name;
    nlohmann::json written;
    ASSERT_FALSE(json::parse(lines.back(), written)) << c.name;
    // The line comparison hides the duration, so it is checked here. The bounds also pin the unit:
    // 1.5 seconds would be 1 in seconds and 1500000 in microseconds, both outside the range.
    EXPECT_GE(written["duration_ms"].get<int64_t>(), 1500) << c.name;
    EXPECT_LT(written["duration_ms"].get<int64_t>(), 60000) << c.name;
  }
}

}  // namespace
}  // namespace tarvo::audit
