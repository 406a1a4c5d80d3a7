// The pump advisor wizard: six numbered questions on standard input, the
// answers' value keys to the shop, its recommendation back. Which second
// question to ask is the only decision taken here.
#include <charconv>
#include <span>

#include "api/pump.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"

namespace tarvo::cmd {

namespace {

using cli::Choice;

// In this and the other choice arrays the first string is the value sent to the shop and the
// second the label shown. Position matters too: the user picks by number, and defaults are stored
// as indexes, so reordering changes both. askPumpQuestions compares against "tandon_atas" and
// "tandon_bawah", so renaming either here alone would lose its special handling.
constexpr Choice kSources[] = {{"sumur_gali", "Sumur gali"},
                               {"sumur_bor", "Sumur bor"},
                               {"pdam", "PDAM / air kota"},
                               {"tandon_bawah", "Penampungan / tandon bawah"},
                               {"tandon_atas", "Tandon atas / toren"}};
constexpr Choice kDepths[] = {{"lte_5m", "<= 5 m"},  {"6_7m", "6-7 m"},     {"8_9m", "8-9 m"},   {"10_12m", "10-12 m"},
                              {"13_15m", "13-15 m"}, {"16_18m", "16-18 m"}, {"gt_18m", "> 18 m"}};
constexpr Choice kNeeds[] = {{"rumah_1lt_1km", "Rumah 1 lantai, 1 kamar mandi"},
                             {"rumah_2lt_2_3km", "Rumah 2 lantai, 2-3 kamar mandi"},
                             {"kos_kecil", "Kos / kontrakan kecil (<=10 kamar)"},
                             {"kos_besar_ruko", "Kos / kontrakan besar (>10 kamar) atau ruko/usaha"}};
constexpr Choice kHeads[] = {{"lte_5m", "<= 5 m"}, {"6_10m", "6-10 m"}, {"gt_10m", "> 10 m"}};
constexpr Choice kPowers[] = {
    {"450", "450 W"}, {"900", "900 W"}, {"1300", "1300 W"}, {"2200", "2200 W"}, {"gt_2200", ">2200 W"}};
constexpr Choice kPriorities[] = {{"hemat_listrik", "Hemat listrik"},
                                  {"tekanan_kuat", "Tekanan air kuat"},
                                  {"awet", "Umur pakai awet / jarang rewel"},
                                  {"tidak_yakin", "Saya tidak yakin, yang penting tidak salah pilih"}};

// A roof tank feeds by gravity: there is no depth to ask about, and the
// shop takes the shallowest bucket for it.
constexpr const char* kSourceWithoutDepth = "tandon_atas";
// Has to stay one of the values in kDepths. askPumpQuestions presets it, and it remains when the
// depth question is skipped.
constexpr const char* kDepthWhenNotAsked = "lte_5m";

using api::PumpAnswers;

// A question of the wizard (as the command tree declares it, named after
// the key its answer is sent under) and where its answer goes.
struct Question {
  // `asked` is what declaredQuestions hands out and askChoice shows. `answer` is a pointer to
  // member, which lets the one function ask store the answer to any question.
  cli::Question asked;
  std::string PumpAnswers::*answer;
};

// The number after the options is the default, counted from 0 but shown from 1: 0 appears as [1],
// the 1 of the power question as [2] (900 W), and the 3 of the priority question as [4].
constexpr Question kSourceQuestion = {{"source_type", "1. Sumber air utama Anda apa?", kSources, 0},
                                      &PumpAnswers::source_type};
// The closing pair names the earlier question and the answer that make this one needless. The
// wizard below does not read it: askPumpQuestions makes the same test in its own code, so the two
// have to agree.
constexpr Question kDepthQuestion = {{"water_depth_bucket", "2. Perkiraan kedalaman permukaan air dari posisi pompa",
                                      kDepths, 0, "source_type", kSourceWithoutDepth},
                                     &PumpAnswers::water_depth_bucket};
// Shares key, options and destination with kDepthQuestion and differs only in wording. It is asked
// for the lower tank alone and is not among the declared questions.
constexpr Question kLowerTankDepthQuestion = {
    {"water_depth_bucket", "2. Perkiraan beda tinggi permukaan air tandon bawah dari posisi pompa", kDepths, 0,
     "source_type", kSourceWithoutDepth},
    &PumpAnswers::water_depth_bucket};
// Array order is both the order of asking and the order of declaring. The numbers 3 to 6 are typed
// into the texts, so a question inserted here means renumbering by hand; when depth is skipped,
// the user sees 1 followed by 3.
constexpr Question kLaterQuestions[] = {
    {{"building_need", "3. Bangunan dan kebutuhan air", kNeeds, 0}, &PumpAnswers::building_need},
    {{"head_height_bucket", "4. Ketinggian toren / titik tertinggi dari posisi pompa", kHeads, 0},
     &PumpAnswers::head_height_bucket},
    {{"power_capacity", "5. Daya listrik terpasang di rumah", kPowers, 1}, &PumpAnswers::power_capacity},
    {{"priority", "6. Prioritas utama Anda apa?", kPriorities, 3}, &PumpAnswers::priority}};

// The questions as the command tree declares them, for callers that give
// the answers ahead: the depth question in its general wording.
std::vector<cli::Question> declaredQuestions() {
  std::vector<cli::Question> declared = {kSourceQuestion.asked, kDepthQuestion.asked};
  for (const Question& question : kLaterQuestions) declared.push_back(question.asked);
  return declared;
}

// The 1-based option number `text` names, or 0 when it names none.
size_t optionNumber(const std::string& text, size_t option_count) {
  std::string_view digits = text;
  bool negative = false;
  // std::from_chars accepts no plus sign, and no minus for an unsigned type, so one sign is taken
  // off by hand. A second one stays and fails the parse, as in "+-2".
  if (digits.starts_with('+') || digits.starts_with('-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // std::from_chars stops at the first non-digit without an error, so the end pointer is checked
  // as well: "2x" yields 2 but is not whole. A number too large for 64 bits comes back as an
  // error.
  bool whole = error == std::errc() && end == digits.data() + digits.size();
  if (!whole || negative || number < 1 || number > option_count) return 0;
  return static_cast<size_t>(number);
}

// Lists the options and reads answers until one names an option or is
// empty (the default). Only a line with its line feed counts as an
// answer: the end of the input, even after a partial line, is an error.
Result<Choice> askChoice(Context& context, const cli::Question& question) {
  // Appended piece by piece: g++ 12 misreads a literal + string here.
  std::string listing = "\n";
  listing.append(question.text).append("\n");
  for (size_t i = 0; i < question.options.size(); ++i)
    listing += "  " + std::to_string(i + 1) + ") " + question.options[i].label + "\n";
  std::string prompt = listing + "Pilih nomor [" + std::to_string(question.default_index + 1) + "]: ";
  for (;;) {
    std::optional<std::string> line = context.ask(prompt);
    if (!line || context.inputEnded())
      return Error("EOF").withNextStep(std::string("The input ended before this question was answered: ") +
                                       question.text);
    std::string answer = strings::trimSpace(*line);
    // Tested after trimming, so a line of blanks takes the default too.
    if (answer.empty()) return question.options[question.default_index];
    if (size_t number = optionNumber(answer, question.options.size())) return question.options[number - 1];
    // Replaces the full listing, so a wrong answer brings up just this line. Attempts are not
    // limited; the loop ends on a valid number, an empty line or the end of the input.
    prompt = "Input tidak valid. Pilih 1-" + std::to_string(question.options.size()) + ": ";
  }
}

// Stores the option's value, not its label or number. On an error the answers are left as they
// were.
Status ask(Context& context, const Question& question, PumpAnswers& answers) {
  auto choice = askChoice(context, question.asked);
  if (!choice) return choice.error();
  answers.*question.answer = choice->value;
  return ok();
}

Result<PumpAnswers> askPumpQuestions(Context& context) {
  PumpAnswers answers{.water_depth_bucket = kDepthWhenNotAsked};
  // A Status tests true when it holds an error, the reverse of the Result tested in ask. The first
  // error ends the wizard, and the answers given so far are dropped.
  if (auto err = ask(context, kSourceQuestion, answers)) return *err;
  if (answers.source_type != kSourceWithoutDepth) {
    // The source has to be known by now, as it picks the wording: "tandon_bawah" is asked for a
    // height difference, while "sumur_gali", "sumur_bor" and "pdam" get the general depth
    // question.
    const Question& depth = answers.source_type == "tandon_bawah" ? kLowerTankDepthQuestion : kDepthQuestion;
    if (auto err = ask(context, depth, answers)) return *err;
  }
  for (const Question& question : kLaterQuestions)
    if (auto err = ask(context, question, answers)) return *err;
  return answers;
}

// Gives an empty string for a missing or empty list, so callers append the result untested and no
// title stands alone. Otherwise the text starts with a blank line that sets it off from the
// section before.
std::string bulletSection(const std::string& title, const std::optional<std::vector<std::string>>& entries) {
  if (!entries || entries->empty()) return "";
  std::string out = "\n" + title + "\n";
  for (const std::string& entry : *entries) out += "- " + ui::safe(entry) + "\n";
  return out;
}

// std::to_string writes the price without thousands separators. The catalogue commands have a
// productTable of their own; both sit in unnamed namespaces, so the names do not clash.
std::string productTable(const std::vector<api::PumpProduct>& products, size_t width) {
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& p : products) rows.push_back({p.kode, p.nama, p.merk, p.tipe, "Rp " + std::to_string(p.harga)});
  return ui::renderTable({"Kode", ui::shrinking("Nama"), ui::shrinking("Merk"), ui::shrinking("Tipe"), "Harga"}, rows,
                         width);
}

// Parts without content are left out together with their headings. If the main recommendation is
// missing, the title is blank but the summary, notes and products still print.
std::string renderPumpAdvice(const api::pumpAdvisorResponse& response, const ui::Style& style) {
  api::PumpRecommendation main = response.main_recommendation.value_or(api::PumpRecommendation{});
  std::string out = "\n";
  out.append(style.heading(main.title)).append("\n");
  if (!main.subtitle.empty()) out += ui::safe(main.subtitle) + "\n";
  out += bulletSection("Ringkasan kondisi:", response.summary);
  if (!response.electrical_note.empty()) out += "\nCatatan listrik:\n" + ui::safe(response.electrical_note) + "\n";
  out += bulletSection("Peringatan penting:", response.warnings);
  if (response.matched_products && !response.matched_products->empty())
    out += "\nRekomendasi produk:\n" + productTable(*response.matched_products, style.width);
  if (!response.cta_tag_url.empty()) out += "\nLihat koleksi: " + ui::safe(response.cta_tag_url) + "\n";
  return out;
}

// The client comes first so that a failure to get one shows before the user has answered anything,
// and the shop is asked only once the answers are complete. The steps are spelled out here, unlike
// in the catalogue commands, because the questions fall between getting the client and making the
// request.
Status runPumpAdvisor(const cli::Args&, Context& context) {
  auto client = context.client();
  if (!client) return client.error();
  context.tell("Pilih Pompa Air Rumah Tangga (CLI)\nJawab pertanyaan berikut, lalu sistem akan memberi rekomendasi.\n");
  auto answers = askPumpQuestions(context);
  if (!answers) return answers.error();
  // The first star opens the Result, the second the pointer-like client inside it; both Results
  // were checked above.
  auto response = api::recommendPump(**client, *answers);
  if (!response) return response.error();
  return present(context, *response, renderPumpAdvice);
}

}  // namespace

// `pump` gets no handler and serves as the group that holds `advisor`. The declared questions
// carry the same keys and values the wizard uses, so the example arguments in the help have to
// follow the choice arrays when those change.
void addPumpCommands(cli::Command& root, Context& context) {
  auto& pumpCmd = root.addCommand(
      {.use = "pump",
       .short_help = "Pump utilities and advisor",
       .long_help =
           "Pump-related utilities for recommendation workflows.\n\nUse `tarvo pump advisor` to run an "
           "interactive question flow and receive\na recommendation with summary notes and suggested products.",
       .example = "  tarvo pump advisor\n  tarvo pump advisor --json"});
  // No dry-run message: a simulated recommendation is reported as an error.
  pumpCmd.addCommand(
      {.use = "advisor",
       .short_help = "Interactive pump recommendation wizard",
       .long_help = "Ask 6 guided questions about your water source, depth/head, building usage,\ninstalled power, and "
                    "priority, then return a pump recommendation based on the\nsame logic used by the website advisor.",
       .agent_help =
           "Recommends a water pump from six answers, named and valued as the input schema lists them: water source, "
           "water depth (not asked for tandon_atas), building, head height, installed power in VA, and what matters "
           "most. No sign-in needed, and nothing is bought. Answers the recommended type with its reasons, warnings "
           "and notes, and matching pumps with prices in whole rupiah.\n\nExample arguments: {\"source_type\": "
           "\"sumur_bor\", \"water_depth_bucket\": \"8_9m\", \"building_need\": \"rumah_2lt_2_3km\", "
           "\"head_height_bucket\": \"6_10m\", \"power_capacity\": \"900\", \"priority\": \"hemat_listrik\"}",
       .answer = json::schemaOf<api::pumpAdvisorResponse>,
       .example = "  tarvo pump advisor\n  tarvo pump advisor --json",
       .questions = declaredQuestions(),
       .wait_label = "Loading the recommendation"},
      boundTo(context, runPumpAdvisor));
}

}  // namespace tarvo::cmd
