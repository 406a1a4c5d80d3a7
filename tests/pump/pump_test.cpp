// The pump advisor on the real binary: answers piped in line by line, the
// six value keys sent, the shop's recommendation printed.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "fake_shop.h"
#include "in_process.h"
#include "run_tarvo.h"

namespace tarvo::testing {
namespace {

using nlohmann::json;

// The tests join these pieces in the order the wizard prints them and compare the transcript
// exactly. Piped answers are not echoed, so the line break that opens a question follows straight
// after the previous prompt.
const std::string kIntro =
    "Pilih Pompa Air Rumah Tangga (CLI)\nJawab pertanyaan berikut, lalu sistem akan memberi rekomendasi.\n";
const std::string kSourceQuestion =
    "\n1. Sumber air utama Anda apa?\n  1) Sumur gali\n  2) Sumur bor\n  3) PDAM / air kota\n"
    "  4) Penampungan / tandon bawah\n  5) Tandon atas / toren\nPilih nomor [1]: ";
// Shared by both forms of the second question. It has to stay above them: objects in one source
// file are initialized in order of definition, and both strings copy from it at start-up.
const std::string kDepthOptions =
    "  1) <= 5 m\n  2) 6-7 m\n  3) 8-9 m\n  4) 10-12 m\n  5) 13-15 m\n  6) 16-18 m\n  7) > 18 m\nPilih nomor [1]: ";
// Asked after sources 1 to 3, PDAM included; source 4 gets the tank wording below, and source 5
// gets no second question.
const std::string kWellDepthQuestion = "\n2. Perkiraan kedalaman permukaan air dari posisi pompa\n" + kDepthOptions;
const std::string kTankDepthQuestion =
    "\n2. Perkiraan beda tinggi permukaan air tandon bawah dari posisi pompa\n" + kDepthOptions;
// Questions 3 to 6 do not depend on the source, so they form one piece. The number in brackets is
// what an empty line picks: 1, 1, 2 and 4, which are sent as rumah_1lt_1km, lte_5m, 900 and
// tidak_yakin.
const std::string kLaterQuestions =
    "\n3. Bangunan dan kebutuhan air\n  1) Rumah 1 lantai, 1 kamar mandi\n  2) Rumah 2 lantai, 2-3 kamar mandi\n"
    "  3) Kos / kontrakan kecil (<=10 kamar)\n  4) Kos / kontrakan besar (>10 kamar) atau ruko/usaha\nPilih nomor [1]: "
    "\n4. Ketinggian toren / titik tertinggi dari posisi pompa\n  1) <= 5 m\n  2) 6-10 m\n  3) > 10 m\n"
    "Pilih nomor [1]: "
    "\n5. Daya listrik terpasang di rumah\n  1) 450 W\n  2) 900 W\n  3) 1300 W\n  4) 2200 W\n  5) >2200 W\n"
    "Pilih nomor [2]: "
    "\n6. Prioritas utama Anda apa?\n  1) Hemat listrik\n  2) Tekanan air kuat\n  3) Umur pakai awet / jarang rewel\n"
    "  4) Saya tidak yakin, yang penting tidak salah pilih\nPilih nomor [4]: ";

// The shop's full answer. Its notes appear only with --json, the second product has an empty url,
// and the percent sign in the summary has to be printed as it stands.
const std::string kRecommendation = R"({"ok":true,
  "answers":{"source_type":"sumur_gali","priority":"tidak_yakin"},
  "normalized_answers":{"suction_depth_m":5,"source_type":"sumur_gali"},
  "main_recommendation":{"type":"booster","title":"Pompa Booster","subtitle":"Untuk 15 liter/menit."},
  "summary":["Sumber air: Sumur gali","Prioritas: 100% aman"],
  "electrical_note":"Pilih pompa maksimal 350 W.",
  "warnings":["Jangan menyedot langsung."],
  "notes":["only in JSON"],
  "cta_tag_url":"http://127.0.0.1/tag/pompa-booster",
  "matched_products":[
    {"kode":"PB1","nama":"Pompa Dorong","merk":"Wasser","tipe":"PB-60","harga":1250000,
     "url":"http://127.0.0.1/produk/PB1"},
    {"kode":"PS2","nama":"Pompa Sumur","merk":"Shimizu","tipe":"PS-128","harga":450000,"url":""}]})";

// The parameters follow the order of the questions. They are all strings, so swapped arguments
// still compile and show up only as a failed comparison. JSON objects compare by key, so the order
// of the keys sent does not matter.
json answersOf(const std::string& source, const std::string& depth, const std::string& need, const std::string& head,
               const std::string& power, const std::string& priority) {
  return {{"source_type", source},      {"water_depth_bucket", depth}, {"building_need", need},
          {"head_height_bucket", head}, {"power_capacity", power},     {"priority", priority}};
}

class PumpAdvisor : public ::testing::Test {
 protected:
  // The reply is in place for tests that send nothing as well, such as those for the end of input
  // and the broken configuration. Tests that need another answer set their own with reply.
  void SetUp() override {
    home.pointAt(shop.baseUrl());
    shop.replyIfAsked("pump/recommend.php", 200, kRecommendation);
  }
  // Needs at least one recorded request, because back() on an empty list is undefined. A body that
  // is not JSON makes parse throw, which fails the test.
  json lastBody() const { return json::parse(shop.requests().back().body); }
  FakeShop shop;
  TarvoHome home;
};

TEST_F(PumpAdvisor, EmptyAnswersTakeTheDefaultsAndTheAdviceIsPrinted) {
  // Six empty lines, one for each question. The defaults 1, 1, 1, 1, 2 and 4 lead to the body
  // expected at the end, with 900 from the second power option and tidak_yakin from the fourth
  // priority.
  auto r = home.run({"pump", "advisor"}, "\n\n\n\n\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each table column is as wide as its longest cell plus a space on either side: Pompa Dorong has
  // 12 characters, so its rule has 14 dashes. Prices get the Rp prefix and no thousands
  // separators, and product links are left out.
  EXPECT_EQ(r.out, kIntro + kSourceQuestion + kWellDepthQuestion + kLaterQuestions +
                       "\n"
                       "\33[1;36mPompa Booster\33[0m\n"
                       "Untuk 15 liter/menit.\n"
                       "\nRingkasan kondisi:\n- Sumber air: Sumur gali\n- Prioritas: 100% aman\n"
                       "\nCatatan listrik:\nPilih pompa maksimal 350 W.\n"
                       "\nPeringatan penting:\n- Jangan menyedot langsung.\n"
                       "\nRekomendasi produk:\n"
                       "+------+--------------+---------+--------+------------+\n"
                       "| KODE | NAMA         | MERK    | TIPE   | HARGA      |\n"
                       "+------+--------------+---------+--------+------------+\n"
                       "| PB1  | Pompa Dorong | Wasser  | PB-60  | Rp 1250000 |\n"
                       "| PS2  | Pompa Sumur  | Shimizu | PS-128 | Rp 450000  |\n"
                       "+------+--------------+---------+--------+------------+\n"
                       "\nLihat koleksi: http://127.0.0.1/tag/pompa-booster\n");
  ASSERT_EQ(shop.requests().size(), 1u);
  EXPECT_EQ(shop.requests()[0].method, "POST");
  EXPECT_EQ(shop.requests()[0].target, "/api/v1/cli/pump/recommend.php");
  EXPECT_EQ(lastBody(), answersOf("sumur_gali", "lte_5m", "rumah_1lt_1km", "lte_5m", "900", "tidak_yakin"));
}

// The questions are asked on the run's input: the wizard runs in-process
// with its answers scripted, the transcript captured.
TEST_F(PumpAdvisor, RunsInProcessWithScriptedAnswers) {
  // The answers read 4 for tandon_bawah, 3 for 8_9m, 2 for rumah_2lt_2_3km, 1 for lte_5m, an empty
  // line for the default 900, and 2 for tekanan_kuat.
  InProcessRun r = runInProcess({"pump", "advisor", "--json", "--no-telemetry", "--no-audit-log"}, "4\n3\n2\n1\n\n2\n",
                                config::Loaded{.config = {.BaseURL = shop.baseUrl()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kIntro + kSourceQuestion + kTankDepthQuestion + kLaterQuestions);
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(r.out.rfind("{\n  \"ok\": true,", 0), 0u) << r.out;
  EXPECT_EQ(lastBody(), answersOf("tandon_bawah", "8_9m", "rumah_2lt_2_3km", "lte_5m", "900", "tekanan_kuat"));
}

TEST_F(PumpAdvisor, TheSourceDecidesTheSecondQuestion) {
  struct Case {
    std::string input;
    std::string second_question;  // empty: not asked
    json body;
  };
  // The inputs are option numbers, one a line, with an empty line for the default. The last case
  // has five answers instead of six: source 5 skips the depth question, so 4 already answers the
  // building question, and the body still carries lte_5m as its depth.
  const Case cases[] = {
      {"2\n7\n2\n3\n1\n1\n", kWellDepthQuestion,
       answersOf("sumur_bor", "gt_18m", "rumah_2lt_2_3km", "gt_10m", "450", "hemat_listrik")},
      {"3\n3\n\n\n\n\n", kWellDepthQuestion,
       answersOf("pdam", "8_9m", "rumah_1lt_1km", "lte_5m", "900", "tidak_yakin")},
      {"4\n2\n3\n2\n4\n2\n", kTankDepthQuestion,
       answersOf("tandon_bawah", "6_7m", "kos_kecil", "6_10m", "2200", "tekanan_kuat")},
      {"5\n4\n3\n5\n3\n", "", answersOf("tandon_atas", "lte_5m", "kos_besar_ruko", "gt_10m", "gt_2200", "awet")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = home.run({"pump", "advisor", "--json"}, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kIntro + kSourceQuestion + c.second_question + kLaterQuestions);
    // The cases share one shop whose requests pile up, so the last one belongs to the current
    // case.
    EXPECT_EQ(lastBody(), c.body);
  }
}

TEST_F(PumpAdvisor, InvalidAnswersAreAskedAgainWithoutLimit) {
  // The first six lines are refused at question 1, and " 3 " is accepted as pdam. Then +3 gives
  // 8_9m, a tab with 03 and a carriage return gives kos_kecil, and a lone carriage return counts
  // as empty. 1300 is refused, 4 gives 2200, and the last empty line takes the default priority.
  auto r = home.run({"pump", "advisor"}, "0\n6\nabc\n2.5\n-1\n+-2\n 3 \n+3\n\t03\r\n\r\n1300\n4\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string retry = "Input tidak valid. Pilih 1-5: ";
  std::string expected_start = kIntro + kSourceQuestion;
  // One retry prompt for each of 0, 6, abc, 2.5, -1 and +-2. The question and its options are not
  // printed again.
  for (int i = 0; i < 6; ++i) expected_start += retry;
  EXPECT_EQ(r.out.rfind(expected_start + "\n2. Perkiraan kedalaman", 0), 0u) << r.out;
  // 1300 is a wattage on the menu but not an option number, so it is refused like any other value
  // outside 1 to 5.
  EXPECT_NE(r.out.find("\n5. Daya listrik terpasang di rumah\n  1) 450 W\n  2) 900 W\n  3) 1300 W\n  4) 2200 W\n"
                       "  5) >2200 W\nPilih nomor [2]: Input tidak valid. Pilih 1-5: \n6."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(lastBody(), answersOf("pdam", "8_9m", "kos_kecil", "lte_5m", "2200", "tidak_yakin"));
}

TEST_F(PumpAdvisor, TheEndOfTheInputStopsTheWizardBeforeAnythingIsSent) {
  // The input ends at the first question, at the sixth, in the middle of the sixth answer, and
  // after two refused answers. In the third case 4 is a valid choice, but without its line break
  // it still counts as the end of the input.
  const std::string cases[] = {"", "\n\n\n\n\n", "\n\n\n\n\n4", "9\n9\n"};
  for (const std::string& input : cases) {
    SCOPED_TRACE(input);
    auto r = home.run({"pump", "advisor"}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\33[31mError: EOF\33[0m\n");
    EXPECT_EQ(r.out.rfind(kIntro + kSourceQuestion, 0), 0u);
    // Both the question prompt and the retry prompt end in a colon and a space, so this holds
    // wherever the input stopped.
    EXPECT_TRUE(r.out.ends_with(": ")) << "no recommendation follows the last prompt";
  }
  EXPECT_TRUE(shop.requests().empty());
}

// With --json the transcript goes to standard error and standard output
// holds the document alone.
TEST_F(PumpAdvisor, JsonIsTheDocumentAloneWithEveryKey) {
  // Takes the place of the reply from SetUp. The answer leaves most keys out, and the document
  // must still show them: missing strings as "", missing lists and answer objects as null.
  shop.reply("pump/recommend.php", 200,
             R"({"ok":true,"main_recommendation":{"title":"T"},"matched_products":[{"kode":"K","harga":5}]})");
  // Seven lines for six questions, because 9 is refused and uses up one more line.
  auto r = home.run({"pump", "advisor", "--json"}, "9\n\n\n\n\n\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kIntro + kSourceQuestion + "Input tidak valid. Pilih 1-5: " + kWellDepthQuestion + kLaterQuestions);
  EXPECT_EQ(r.out,
            "{\n  \"ok\": true,\n  \"answers\": null,\n  \"normalized_answers\": null,\n"
            "  \"main_recommendation\": {\n    \"type\": \"\",\n    \"title\": \"T\",\n"
            "    \"subtitle\": \"\"\n  },\n  \"summary\": null,\n  \"electrical_note\": \"\",\n"
            "  \"warnings\": null,\n  \"notes\": null,\n  \"cta_tag_url\": \"\",\n"
            "  \"matched_products\": [\n    {\n      \"kode\": \"K\",\n      \"nama\": \"\",\n"
            "      \"merk\": \"\",\n      \"tipe\": \"\",\n      \"harga\": 5,\n      \"url\": \"\"\n"
            "    }\n  ]\n}\n");
  shop.reply("pump/recommend.php", 200, kRecommendation);
  // parse takes the whole of standard output and throws on anything beside the document, so a
  // stray prompt there would fail the test.
  json full = json::parse(home.run({"pump", "advisor", "--json"}, "\n\n\n\n\n\n").out);
  EXPECT_EQ(full["notes"], json::array({"only in JSON"}));
  EXPECT_EQ(full["normalized_answers"]["suction_depth_m"], 5);
  EXPECT_EQ(full["matched_products"][0]["url"], "http://127.0.0.1/produk/PB1");
}

TEST_F(PumpAdvisor, AnEmptyAdviceShowsOnlyItsHeadline) {
  // Empty lists, an empty subtitle and a missing link print neither a heading nor a blank line.
  // The electrical note has text, so it still follows the title.
  shop.reply("pump/recommend.php", 200,
             R"({"ok":true,"main_recommendation":{"title":"Pompa Jet","subtitle":""},"summary":[],"warnings":[],
                 "matched_products":[],"electrical_note":"Daya cukup."})");
  auto r = home.run({"pump", "advisor"}, "\n\n\n\n\n\n");
  EXPECT_TRUE(r.out.ends_with(kLaterQuestions + "\n\33[1;36mPompa Jet\33[0m\n\nCatatan listrik:\nDaya cukup.\n"))
      << r.out;
}

TEST_F(PumpAdvisor, FailuresAreErrorsWithoutAdvice) {
  struct Case {
    std::vector<std::string> args;
    std::string reply;
    std::string error;
    // How many requests this case adds, not the total the shop has seen.
    size_t requests;
  };
  // A dry run still asks the six questions and stops only at the POST. The fractional price fails
  // the decoding of the whole answer, so no part of the advice is printed. The last reply has
  // status 200, and its ok key alone makes it an error.
  const Case cases[] = {
      {{"pump", "advisor", "--dry-run"}, kRecommendation, "dry-run: POST pump/recommend.php", 0},
      {{"pump", "advisor", "--json", "--dry-run"}, kRecommendation, "dry-run: POST pump/recommend.php", 0},
      {{"pump", "advisor"},
       R"({"ok":true,"matched_products":[{"kode":"K","harga":1250000.5}]})",
       "json: cannot decode number 1250000.5 for \"matched_products[0].harga\" into a value of type integer",
       1},
      {{"pump", "advisor"}, R"({"ok":false,"error":"invalid source_type"})", "API error: invalid source_type", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    shop.reply("pump/recommend.php", 200, c.reply);
    // The shop is shared by the cases, so only the difference from this count tells what the case
    // sent.
    size_t before = shop.requests().size();
    auto r = home.run(c.args, "\n\n\n\n\n\n");
    EXPECT_EQ(r.status, 1);
    // With --json the transcript moves to standard error, where the error line follows it, and
    // standard output stays empty.
    bool as_json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
    const std::string transcript = kIntro + kSourceQuestion + kWellDepthQuestion + kLaterQuestions;
    EXPECT_EQ(r.out, as_json ? "" : transcript);
    EXPECT_EQ(r.err, (as_json ? transcript : "") + "\33[31mError: " + c.error + "\33[0m\n");
    EXPECT_EQ(shop.requests().size() - before, c.requests);
  }
}

TEST_F(PumpAdvisor, ABrokenConfigurationAsksNothing) {
  // The JSON breaks off after the key. The configuration is read before the first question, so
  // standard output holds no prompt even though six answers are waiting.
  home.writeConfig("{\"base_url\": ");
  auto r = home.run({"pump", "advisor"}, "\n\n\n\n\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Only the start is compared, which leaves the wording of the parse error open.
  EXPECT_EQ(r.err.rfind("\33[31mError: ", 0), 0u);
  EXPECT_TRUE(shop.requests().empty());
}

}  // namespace
}  // namespace tarvo::testing
