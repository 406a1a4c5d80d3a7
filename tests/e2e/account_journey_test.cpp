// The account commands on the real binary against the bundled local shop:
// a profile change, the wallet, and a password change read from standard
// input on an account made for the test, after which no password may be
// found in anything the program wrote or sent.
#include "journey_fixture.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// This account is made for the test, so its password and e-mail can change without touching the
// demo account. The four passwords start with different four letters (Tamu, Guda, Lema, Flag),
// which is all expectNoSecrets shows of a secret when it finds one.
constexpr const char* kGuestEmail = "tamu@lumendra.test";
constexpr const char* kGuestPassword = "Tamu2026lama";
constexpr const char* kGuestNewPassword = "Gudang2026baru";
constexpr const char* kWeakPassword = "Lemah77";
// Given only as a command-line argument, so finding it anywhere means an argument was written out,
// not standard input.
constexpr const char* kFlagPassword = "Flag2026rahasia";

class AccountJourney : public JourneyTest {
 protected:
  void SetUp() override {
    shop::ServerOptions options;
    options.enable_faults = true;  // for the collector's stored events
    options.extra_accounts.push_back({kGuestEmail, kGuestPassword, "Tamu Sementara"});
    startShop(options);
  }
};

TEST_F(AccountJourney, ProfileUpdateAndTheWallet) {
  signIn(home);
  // Read through `profile` but compared below with `account show`, so the two commands must also
  // agree on the user object.
  json before = runJson({"profile"})["user"];
  EXPECT_EQ(before["email"], shop::kDefaultDemoEmail);
  RunResult shown = run({"account", "show"});
  // rfind with position 0 can match only at the very start, so this means "begins with"; the tests
  // use it for every fixed prefix.
  EXPECT_EQ(shown.out.rfind("\n\33[1;36m=== Account Profile ===\33[0m\nName:   ", 0), 0u) << shown.out;
  EXPECT_NE(shown.out.find("\nEmail:  " + std::string(shop::kDefaultDemoEmail) + "\n"), std::string::npos);

  RunResult simulated = run({"--dry-run", "account", "update", "--name", "Nobody"});
  EXPECT_EQ(simulated.out.rfind("\33[32m[dry-run] Profile update simulated.", 0), 0u) << simulated.out;
  // The whole object is compared, so a simulated update that reached the shop would show up in any
  // field, not just the name.
  EXPECT_EQ(runJson({"account", "show"})["user"], before);

  // Only the phone is given; the seven empty values leave their fields alone.
  EXPECT_EQ(run({"account", "update", "--phone", "081299887766"}).out, "\33[32mProfile updated.\33[0m\n");
  json after = runJson({"account", "show"})["user"];
  json expected = before;
  expected["phone"] = "081299887766";
  EXPECT_EQ(after, expected);

  json vouchers = runJson({"account", "evouchers"});
  ASSERT_TRUE(vouchers["evouchers"].is_array()) << vouchers;
  // No number of vouchers is assumed: the count must match the list, and the text table is checked
  // against whatever the JSON run returned.
  EXPECT_EQ(vouchers["count"], vouchers["evouchers"].size());
  RunResult voucher_text = run({"evouchers"});
  EXPECT_EQ(voucher_text.out, run({"account", "evouchers"}).out);
  if (vouchers["count"] == 0) {
    EXPECT_EQ(voucher_text.out, "No active e-vouchers.\n");
  }
  for (const json& v : vouchers["evouchers"]) {
    // A negative remaining usage stands for no limit: -1 must be shown as "Unlimited", 3 as "3".
    std::string uses = v["remaining_usage"] < 0 ? "Unlimited" : std::to_string(v["remaining_usage"].get<int64_t>());
    // The type is tested first because get<std::string>() throws on null; null and an empty string
    // both have to read "No expiry".
    std::string until = v["expire"].is_string() && v["expire"] != "" ? v["expire"].get<std::string>() : "No expiry";
    // The bar before and the space after the code mark the edges of the cell, so a code that is
    // only the beginning of a longer one does not match.
    EXPECT_NE(voucher_text.out.find("| " + v["nov"].get<std::string>() + " "), std::string::npos) << voucher_text.out;
    EXPECT_NE(voucher_text.out.find("| " + uses + " "), std::string::npos);
    EXPECT_NE(voucher_text.out.find("| " + until + " "), std::string::npos);
  }

  json balance = runJson({"balance"});
  ASSERT_TRUE(balance["history"].is_array()) << balance;
  EXPECT_EQ(balance["history_count"], balance["history"].size());
  RunResult balance_text = run({"balance"});
  EXPECT_EQ(balance_text.out, run({"account", "balance"}).out);
  EXPECT_NE(balance_text.out.find("\nCurrent Balance: Rp "), std::string::npos) << balance_text.out;
  for (const json& m : balance["history"])
    EXPECT_NE(balance_text.out.find(" | " + m["action_label"].get<std::string>() + " "), std::string::npos);
  // With an empty history the loop above checks nothing, so the closing message is what gets
  // tested.
  if (balance["history_count"] == 0) {
    EXPECT_TRUE(balance_text.out.ends_with("\n\nNo transaction history.\n"));
  }
}

TEST_F(AccountJourney, PasswordChangeFromStandardInputLeavesNoTrace) {
  signIn(home, kGuestEmail, kGuestPassword);
  // The order of the lines matters: the current password first, then the new one.
  const std::string both = std::string(kGuestPassword) + "\n" + kGuestNewPassword + "\n";

  RunResult simulated = run({"account", "credentials", "--dry-run", "--json", "--password-stdin"}, both);
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  json report = json::parse(simulated.out);
  // The report must name both password fields but hide their values; new_email is empty because no
  // --email was given.
  EXPECT_EQ(report["payload"],
            json({{"current_password", "[redacted]"}, {"new_password", "[redacted]"}, {"new_email", ""}}));

  // The new password comes both as a flag and on standard input, and the command must refuse the
  // mix.
  RunResult mixed = run({"account", "credentials", "--password-stdin", "--new", kFlagPassword}, both);
  EXPECT_EQ(mixed.status, 1);
  RunResult weak =
      run({"account", "credentials", "--password-stdin"}, std::string(kGuestPassword) + "\n" + kWeakPassword + "\n");
  EXPECT_EQ(weak.status, 1);
  EXPECT_EQ(weak.err.rfind("\33[31mError: API error: ", 0), 0u) << weak.err;
  // logIn opens its own session and leaves `home` alone, so it can test a password without
  // replacing the stored sign-in. Coming after the dry run and both refusals, this one check
  // covers all three.
  EXPECT_TRUE(logIn(kGuestEmail, kGuestPassword)) << "refused changes keep the password";

  RunResult changed = run({"account", "credentials", "--password-stdin"}, both);
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out, "\33[32mCredentials updated.\33[0m\n");
  // logIn also returns nothing when the shop does not answer, so the refusal of the old password
  // means something only together with the success on the next line.
  EXPECT_FALSE(logIn(kGuestEmail, kGuestPassword));
  EXPECT_TRUE(logIn(kGuestEmail, kGuestNewPassword));

  // One line: the current password alone, for a change of e-mail.
  RunResult moved = run({"account", "credentials", "--password-stdin", "--email", "tamu.baru@lumendra.test"},
                        std::string(kGuestNewPassword) + "\n");
  EXPECT_EQ(moved.status, 0) << moved.err;
  // No signIn follows the two changes, so this also shows that `home` is still signed in after
  // them.
  EXPECT_EQ(runJson({"profile"})["user"]["email"], "tamu.baru@lumendra.test");
  EXPECT_TRUE(logIn("tamu.baru@lumendra.test", kGuestNewPassword));

  // The two finds come before the search for secrets: empty logs would pass that search without
  // proving anything.
  const std::string written = everythingWritten().all();
  EXPECT_NE(written.find(R"("current_password":"[redacted]")"), std::string::npos) << "the audit log saw the changes";
  EXPECT_NE(written.find(R"("event_name":"command_start")"), std::string::npos) << "telemetry was written";
  expectNoSecrets({kGuestPassword, kGuestNewPassword, kWeakPassword, kFlagPassword});
}

}  // namespace
}  // namespace tarvo::testing
