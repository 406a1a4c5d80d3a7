// The tools made from the program's own command tree: which commands become
// tools, what their schemas and hints say, and the command line a call
// becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "cli/command.h"
#include "cmd/root.h"
#include "fake_shop.h"
#include "in_process.h"
#include "mcp/tools.h"

namespace tarvo::testing {
namespace {

// The program's tree; parsing a command line into it fills its flags and
// runs nothing.
cmd::ReadOnlyTree& tree() {
  static cmd::ReadOnlyTree instance;
  return instance;
}

const mcp::Toolbox& toolbox() {
  static const mcp::Toolbox tools(std::as_const(tree()).root());
  return tools;
}

nlohmann::json described(const std::string& name) {
  const mcp::Tool* tool = toolbox().find(name);
  EXPECT_NE(tool, nullptr) << name;
  return tool ? tool->describe() : nlohmann::json();
}

// The commands the tree offers agents, by tool name: every command that
// runs, below the root, that repeats no other under an alias and that
// neither it nor a group above it keeps from agents (`agent_tool = false`).
void offeredToAgents(const cli::Command& command, std::map<std::string, const cli::Command*>& offered) {
  const cli::CommandSpec& spec = command.spec();
  if (!spec.agent_tool || !spec.alias_of.empty()) return;
  if (command.runnable() && command.parent() != nullptr) {
    std::string path = command.path();
    std::string name = path.substr(path.find(' ') + 1);
    std::replace(name.begin(), name.end(), ' ', '_');
    offered.emplace(name, &command);
  }
  for (const auto& child : command.children()) offeredToAgents(*child, offered);
}

// The least a call of `command` can give: each required argument, with a
// value its schema takes, and the first of the flags of which one is needed.
nlohmann::json leastArguments(const cli::Command& command, const nlohmann::json& input_schema) {
  nlohmann::json arguments = nlohmann::json::object();
  for (const cli::Flag& flag : command.ownFlags()) {
    if (!flag.one_of_needed) continue;
    std::string name = flag.name;
    std::replace(name.begin(), name.end(), '-', '_');
    arguments[name] = "TM1";
    break;
  }
  for (const std::string name : input_schema.value("required", nlohmann::json::array())) {
    const nlohmann::json& property = input_schema["properties"][name];
    if (property.contains("enum"))
      arguments[name] = property["enum"][0];
    else if (property["type"] == "integer")
      arguments[name] = 1;
    else if (property["type"] == "array")
      arguments[name] = std::vector<std::string>(property.value("minItems", 1), "TM1");
    else
      arguments[name] = "TM1";
  }
  return arguments;
}

TEST(McpTools, EveryCommandOfTheTreeIsOneToolButAliasesAndThoseKeptFromAgents) {
  std::map<std::string, const cli::Command*> offered;
  offeredToAgents(tree().root(), offered);
  std::multiset<std::string> names;
  for (const mcp::Tool& tool : toolbox().tools()) names.insert(tool.name());
  std::multiset<std::string> expected;
  for (const auto& [name, command] : offered) expected.insert(name);
  EXPECT_EQ(names, expected);

  // Each tool's call runs the command it is named after.
  for (const auto& [name, command] : offered) {
    SCOPED_TRACE(name);
    const mcp::Tool* tool = toolbox().find(name);
    ASSERT_NE(tool, nullptr);
    Result<mcp::CommandRun> run = tool->prepare(leastArguments(*command, tool->describe()["inputSchema"]));
    ASSERT_TRUE(run) << run.error().text();
    Result<cli::Invocation> parsed = cli::parse(tree().root(), run->words);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->command, command);
    EXPECT_EQ(parsed->wants, cli::Invocation::Wants::Run);
  }
}

TEST(McpTools, SchemasComeFromArgumentsFlagsAndQuestions) {
  struct Case {
    const char* tool;
    const char* input_schema;  // the properties' descriptions left out
  };
  // A string is at most what one word of a command line can carry.
  const Case cases[] = {
      {"cart_add",
       R"({"type":"object","additionalProperties":false,"required":["product_id"],"properties":{
           "product_id":{"type":"string","maxLength":131072},"qty":{"type":"integer","default":1},
           "dry_run":{"type":"boolean","default":false}}})"},
      {"compare",
       R"({"type":"object","additionalProperties":false,"required":["product_id"],"properties":{
           "product_id":{"type":"array","items":{"type":"string","maxLength":131072},"minItems":2,"maxItems":4},
           "ai_prompt":{"type":"boolean"}}})"},
      {"cart_estimate",
       R"({"type":"object","additionalProperties":false,"properties":{
           "kota_id":{"type":"string","maxLength":131072},"city":{"type":"string","maxLength":131072}}})"},
      {"orders_list",
       R"({"type":"object","additionalProperties":false,"properties":{
           "status":{"type":"string","maxLength":131072,"enum":["O","B","P","K","D","C","T"]}}})"},
      {"browse",
       R"({"type":"object","additionalProperties":false,"properties":{"page":{"type":"integer","default":1},
           "per_page":{"type":"integer","default":20},"kat":{"type":"string","maxLength":131072},
           "sort":{"type":"string","maxLength":131072,"enum":["popular","newest","price_asc","price_desc"],
             "default":"popular"}}})"},
      // The code as an argument or as a flag is one property, required as
      // the command requires one of them; an empty one is none.
      {"account_wishlist_add",
       R"({"type":"object","additionalProperties":false,"required":["kode"],"properties":{
           "kode":{"type":"string","maxLength":131072,"minLength":1},"dry_run":{"type":"boolean","default":false}}})"},
      // The flags a command requires are required; a value the command
      // takes for none (an id of 0) is refused.
      {"account_address_delete",
       R"({"type":"object","additionalProperties":false,"required":["id"],"properties":{"id":{"type":"integer","minimum":1},
           "dry_run":{"type":"boolean","default":false}}})"},
      // --yes answers a question only a terminal is asked: no property.
      {"cart_remove",
       R"({"type":"object","additionalProperties":false,"required":["product_id"],"properties":{
           "product_id":{"type":"string","maxLength":131072},"dry_run":{"type":"boolean","default":false}}})"},
      // What the prompts would ask is required, and given.
      {"payment_confirm",
       R"({"type":"object","additionalProperties":false,"required":["noinv","amount","sender_name","sender_bank",
           "target_name","target_bank","target_account"],"properties":{"noinv":{"type":"string","maxLength":131072},
           "amount":{"type":"integer","minimum":1},"sender_name":{"type":"string","maxLength":131072,"minLength":1},
           "sender_bank":{"type":"string","maxLength":131072,"minLength":1},
           "sender_account":{"type":"string","maxLength":131072},
           "target_name":{"type":"string","maxLength":131072,"minLength":1},
           "target_bank":{"type":"string","maxLength":131072,"minLength":1},
           "target_account":{"type":"string","maxLength":131072,"minLength":1},"notes":{"type":"string","maxLength":131072},
           "dry_run":{"type":"boolean","default":false}}})"},
      {"pump_advisor",
       R"({"type":"object","additionalProperties":false,"required":["source_type","building_need",
           "head_height_bucket","power_capacity","priority"],"properties":{
           "source_type":{"type":"string","enum":["sumur_gali","sumur_bor","pdam","tandon_bawah","tandon_atas"]},
           "water_depth_bucket":{"type":"string","default":"lte_5m",
             "enum":["lte_5m","6_7m","8_9m","10_12m","13_15m","16_18m","gt_18m"]},
           "building_need":{"type":"string","enum":["rumah_1lt_1km","rumah_2lt_2_3km","kos_kecil","kos_besar_ruko"]},
           "head_height_bucket":{"type":"string","enum":["lte_5m","6_10m","gt_10m"]},
           "power_capacity":{"type":"string","enum":["450","900","1300","2200","gt_2200"]},
           "priority":{"type":"string","enum":["hemat_listrik","tekanan_kuat","awet","tidak_yakin"]}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    nlohmann::json schema = described(c.tool)["inputSchema"];
    for (auto& [name, property] : schema["properties"].items()) property.erase("description");
    if (schema.contains("required")) std::sort(schema["required"].begin(), schema["required"].end());
    nlohmann::json expected = nlohmann::json::parse(c.input_schema);
    if (expected.contains("required")) std::sort(expected["required"].begin(), expected["required"].end());
    EXPECT_EQ(schema, expected);
  }
}

TEST(McpTools, ArgumentDescriptionsComeFromTheHelpWithItsValues) {
  EXPECT_EQ(described("search")["title"], "Search products by keyword");
  EXPECT_EQ(described("search")["inputSchema"]["properties"]["page"]["description"], "page number");
  EXPECT_EQ(described("orders_list")["inputSchema"]["properties"]["status"]["description"],
            "filter by status (O, B, C, P, K, D, T) Values: O (awaiting payment), B (payment awaiting verification), "
            "P (processing), K (shipped), D (delivered), C (cancelled), T (on hold).");
  std::string depth = described("pump_advisor")["inputSchema"]["properties"]["water_depth_bucket"]["description"];
  EXPECT_TRUE(depth.starts_with("2. Perkiraan kedalaman permukaan air dari posisi pompa Values: lte_5m (<= 5 m), "))
      << depth;
  EXPECT_TRUE(depth.ends_with(" Not asked when source_type is tandon_atas; left out, lte_5m is taken.")) << depth;
}

TEST(McpTools, HintsSayWhatAWriteDoes) {
  struct Case {
    const char* tool;
    const char* annotations;  // the title left out
  };
  const Case cases[] = {
      {"search", R"({"readOnlyHint":true,"openWorldHint":true})"},
      {"pump_advisor", R"({"readOnlyHint":true,"openWorldHint":true})"},  // posts, but changes nothing
      {"cart_add", R"({"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":true})"},
      {"cart_update", R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":true})"},
      {"account_address_delete",
       R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":true})"},
      {"checkout", R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    nlohmann::json annotations = described(c.tool)["annotations"];
    EXPECT_EQ(annotations["title"], described(c.tool)["title"]);
    annotations.erase("title");
    EXPECT_EQ(annotations, nlohmann::json::parse(c.annotations));
  }
  // Every write, and nothing else, takes dry_run.
  for (const mcp::Tool& tool : toolbox().tools()) {
    nlohmann::json entry = tool.describe();
    EXPECT_EQ(entry["inputSchema"]["properties"].contains("dry_run"), !entry["annotations"]["readOnlyHint"])
        << tool.name();
  }
}

// A call whose answer never came (cancelled, or its connection lost) may
// still have been applied: every write says which read shows it, and that
// read is a tool that changes nothing.
TEST(McpTools, EveryWriteNamesTheReadToolThatShowsWhetherItWasApplied) {
  const std::string kSaying = "A call that was cancelled may still have been applied at the shop: ";
  for (const mcp::Tool& tool : toolbox().tools()) {
    SCOPED_TRACE(tool.name());
    const std::string description = tool.describe()["description"];
    const size_t said = description.find(kSaying);
    EXPECT_EQ(said != std::string::npos, tool.writes()) << description;
    if (said == std::string::npos) continue;
    const std::string rest = description.substr(said + kSaying.size());
    const mcp::Tool* read = toolbox().find(rest.substr(0, rest.find(' ')));
    ASSERT_NE(read, nullptr) << rest;
    EXPECT_FALSE(read->writes()) << rest;
  }
  EXPECT_TRUE(described("checkout")["description"].get<std::string>().ends_with(
      "applied at the shop: orders_list shows whether it was."));
}

std::vector<std::string> names(const mcp::Toolbox& tools) {
  std::vector<std::string> out;
  for (const mcp::Tool& tool : tools.tools()) out.push_back(tool.name());
  return out;
}

TEST(McpTools, ASelectionKeepsTheToolsItNamesAndRefusesNamesOfNoTool) {
  static const cmd::ReadOnlyTree tree;
  struct Case {
    const char* what;
    mcp::Selection selection;
    std::vector<std::string> kept;  // empty: see `refusal`
    const char* refusal = "";
  };
  const Case cases[] = {
      {"only", {.only = {"search", "cart_add"}}, {"cart_add", "search"}},
      {"only, with one excluded", {.only = {"search", "cart_add"}, .except = {"cart_add"}}, {"search"}},
      {"read-only and only", {.read_only = true, .only = {"search", "orders_list"}}, {"orders_list", "search"}},
      {"an unknown name to keep", {.only = {"search", "serach"}}, {}, "no tool is named \"serach\"; the tools are "},
      {"an unknown name to leave out", {.except = {"logout"}}, {}, "no tool is named \"logout\""},
      {"a write asked for under read-only",
       {.read_only = true, .only = {"checkout"}},
       {},
       "\"checkout\" changes what the shop keeps, and --read-only serves no such tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mcp::Toolbox tools(tree.root());
    Status refused = tools.select(c.selection);
    if (c.kept.empty()) {
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->kind(), ErrorKind::BadInput);
      EXPECT_TRUE(refused->text().starts_with(c.refusal)) << refused->text();
      EXPECT_EQ(names(tools), names(toolbox())) << "a refused selection keeps every tool";
      continue;
    }
    EXPECT_FALSE(refused) << refused->text();
    EXPECT_EQ(names(tools), c.kept);
  }

  // Read-only keeps exactly the tools that change nothing.
  mcp::Toolbox reads(tree.root());
  ASSERT_FALSE(reads.select({.read_only = true}));
  std::vector<std::string> expected;
  for (const mcp::Tool& tool : toolbox().tools())
    if (!tool.writes()) expected.push_back(tool.name());
  EXPECT_EQ(names(reads), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "pump_advisor"), expected.end());
  EXPECT_EQ(std::find(expected.begin(), expected.end(), "cart_add"), expected.end());
  EXPECT_EQ(reads.find("checkout"), nullptr) << "a tool left out cannot be called";
  EXPECT_EQ(reads.listing()["tools"].size(), expected.size());
}

// The longest word a command line carries (MAX_ARG_STRLEN on Linux).
constexpr size_t kLongest = 131072;

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(McpTools, ACallBecomesTheCommandLineAndAnswerLinesOrAnErrorNamingTheArgument) {
  struct Case {
    const char* tool;
    std::string arguments;
    std::vector<std::string> words;
    std::string answers;
    std::string error;
  };
  const Case cases[] = {
      {"cart_add",
       R"({"product_id":"-TM1","qty":2.0,"dry_run":true})",
       {"cart", "add", "--qty=2", "--dry-run", "--", "-TM1"}},
      {"cart_add", R"({"product_id":"TM1","dry_run":false,"qty":null})", {"cart", "add", "--", "TM1"}},
      {"compare",
       R"({"product_id":["A","B","C"],"ai_prompt":true})",
       {"compare", "--ai-prompt=true", "--", "A", "B", "C"}},
      {"browse",
       R"({"sort":"newest","per_page":10,"kat":"TOL"})",
       {"browse", "--per-page=10", "--sort=newest", "--kat=TOL"}},
      {"account_address_update", R"({"id":3,"city":"a=b"})", {"account", "address", "update", "--id=3", "--city=a=b"}},
      {"pump_advisor",
       R"({"source_type":"sumur_bor","water_depth_bucket":"8_9m","building_need":"kos_kecil",
           "head_height_bucket":"gt_10m","power_capacity":"900","priority":"awet"})",
       {"pump", "advisor"},
       "2\n3\n3\n3\n2\n3\n"},
      // A roof tank is never asked for its depth; a depth left out takes the default.
      {"pump_advisor",
       R"({"source_type":"tandon_atas","water_depth_bucket":"8_9m","building_need":"kos_kecil",
           "head_height_bucket":"gt_10m","power_capacity":"900","priority":"awet"})",
       {"pump", "advisor"},
       "5\n3\n3\n2\n3\n"},
      {"pump_advisor",
       R"({"source_type":"pdam","building_need":"kos_kecil","head_height_bucket":"gt_10m","power_capacity":"900",
           "priority":"awet"})",
       {"pump", "advisor"},
       "3\n\n3\n3\n2\n3\n"},
      {"cart_add", R"({"qty":1})", {}, "", R"(invalid argument "product_id": is required)"},
      {"cart_add", R"({"product_id":7})", {}, "", R"(invalid argument "product_id": must be a string)"},
      {"cart_add", R"({"product_id":"A","qty":1.5})", {}, "", R"(invalid argument "qty": must be an integer)"},
      {"cart_add", R"({"product_id":"A","qty":1e19})", {}, "", R"(invalid argument "qty": must be an integer)"},
      {"cart_add",
       R"({"product_id":"A","dry_run":"yes"})",
       {},
       "",
       R"(invalid argument "dry_run": must be true or false)"},
      {"cart_add",
       R"({"product_id":"A","colour":"red"})",
       {},
       "",
       R"(invalid argument "colour": is not an argument of cart_add)"},
      {"search",
       R"({"query":"drill","json":true})",
       {},
       "",
       R"(invalid argument "json": is not an argument of search)"},
      {"orders_list", R"({"status":"X"})", {}, "", R"(invalid argument "status": must be one of O, B, P, K, D, C, T)"},
      {"compare", R"({"product_id":["A"]})", {}, "", R"(invalid argument "product_id": needs at least 2 items)"},
      {"compare",
       R"({"product_id":["A","B","C","D","E"]})",
       {},
       "",
       R"(invalid argument "product_id": takes at most 4 items)"},
      {"compare", R"({"product_id":["A",2]})", {}, "", R"(invalid argument "product_id": must be a string)"},
      {"pump_advisor",
       R"({"source_type":"sungai"})",
       {},
       "",
       R"(invalid argument "source_type": must be one of sumur_gali, sumur_bor, pdam, tandon_bawah, tandon_atas)"},
      {"payment_confirm", R"({"noinv":"INV/1","amount":5})", {}, "", R"(invalid argument "sender_name": is required)"},
      {"account_address_default", "{}", {}, "", R"(invalid argument "id": is required)"},
      {"account_wishlist_buy", R"({"dry_run":true})", {}, "", R"(invalid argument "kode": is required)"},
      {"account_wishlist_remove", R"({"kode":"TM1"})", {"account", "wishlist", "remove", "--", "TM1"}},
      // What a command takes for no value at all is refused in the
      // arguments' own words, never in the command line's.
      {"account_address_delete", R"({"id":0})", {}, "", R"(invalid argument "id": must be at least 1)"},
      {"account_address_update",
       R"({"id":-3,"city":"Bandung"})",
       {},
       "",
       R"(invalid argument "id": must be at least 1)"},
      {"account_wishlist_add", R"({"kode":""})", {}, "", R"(invalid argument "kode": must not be empty)"},
      {"payment_confirm",
       R"({"noinv":"INV/1","amount":0,"sender_name":"A","sender_bank":"B","target_name":"C","target_bank":"D",
           "target_account":"1"})",
       {},
       "",
       R"(invalid argument "amount": must be at least 1)"},
      {"payment_confirm",
       R"({"noinv":"INV/1","amount":5,"sender_name":"","sender_bank":"B","target_name":"C","target_bank":"D",
           "target_account":"1"})",
       {},
       "",
       R"(invalid argument "sender_name": must not be empty)"},
      {"account_update",
       R"({"dry_run":true})",
       {},
       "",
       "nothing to change: give at least one of the arguments name, address, province, city, postal_code, phone, "
       "telp, fax"},
      // A string as long as one word of a command line may be, and one
      // character more; characters, not bytes, as the schema counts them.
      {"search", R"({"query":")" + std::string(kLongest, 'x') + R"("})", {"search", "--", std::string(kLongest, 'x')}},
      {"search", R"({"query":")" + repeated("é", kLongest) + R"("})", {"search", "--", repeated("é", kLongest)}},
      {"search",
       R"({"query":")" + std::string(kLongest + 1, 'x') + R"("})",
       {},
       "",
       R"(invalid argument "query": takes at most 131072 characters)"},
      {"browse",
       R"({"kat":")" + std::string(kLongest + 1, 'x') + R"("})",
       {},
       "",
       R"(invalid argument "kat": takes at most 131072 characters)"},
      {"compare",
       R"({"product_id":["A",")" + std::string(kLongest + 1, 'x') + R"("]})",
       {},
       "",
       R"(invalid argument "product_id": takes at most 131072 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.substr(0, 200));
    Result<mcp::CommandRun> run = toolbox().find(c.tool)->prepare(nlohmann::json::parse(c.arguments));
    if (!c.error.empty()) {
      ASSERT_FALSE(run);
      EXPECT_EQ(run.error().text(), c.error);
      EXPECT_EQ(run.error().kind(), ErrorKind::BadInput);
      continue;
    }
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->words, c.words);
    EXPECT_EQ(run->answers, c.answers);
  }
}

// Every agent reads the whole list into its context before its first call.
TEST(McpTools, TheListWithItsSchemasStaysUnder64KB) { EXPECT_LT(toolbox().listing().dump().size(), 64u * 1024); }

// The argument objects a description gives after "Example arguments:".
std::vector<nlohmann::json> exampleArguments(const std::string& description) {
  const std::string marker = "Example arguments: ";
  size_t at = description.find(marker);
  if (at == std::string::npos) return {};
  std::vector<nlohmann::json> examples;
  // Each example is one JSON object; they are parsed one after another.
  std::string rest = description.substr(at + marker.size());
  for (size_t start = rest.find('{'); start != std::string::npos; start = rest.find('{', start)) {
    int depth = 0;
    size_t end = start;
    for (; end < rest.size(); ++end) {
      depth += rest[end] == '{' ? 1 : rest[end] == '}' ? -1 : 0;
      if (depth == 0) break;
    }
    examples.push_back(nlohmann::json::parse(rest.substr(start, end - start + 1), nullptr, false));
    start = end;
  }
  return examples;
}

// Shell syntax an agent cannot act on: a command line other than the
// person's `tarvo login`, a flag, a variable, a pipe or a redirection.
const std::regex kShellSyntax(R"(tarvo (?!login\b)|(^|\s)--?[a-z]|\$|\||(^|\s)>)");

TEST(McpTools, DescriptionsSpeakToAgentsWithExamplesAsArgumentsAndNoShellSyntax) {
  for (const mcp::Tool& tool : toolbox().tools()) {
    SCOPED_TRACE(tool.name());
    nlohmann::json entry = tool.describe();
    const std::string description = entry["description"];
    std::vector<std::string> texts = {entry["title"], description};
    for (const auto& [name, property] : entry["inputSchema"]["properties"].items())
      texts.push_back(property.value("description", ""));
    for (const std::string& text : texts) EXPECT_FALSE(std::regex_search(text, kShellSyntax)) << text;
    std::vector<nlohmann::json> examples = exampleArguments(description);
    EXPECT_FALSE(examples.empty()) << "no example arguments in: " << description;
    for (const nlohmann::json& example : examples) {
      ASSERT_TRUE(example.is_object()) << description;
      Result<mcp::CommandRun> run = tool.prepare(example);
      EXPECT_TRUE(run) << example.dump() << ": " << (run ? "" : run.error().text());
    }
  }
}

// The command a tool runs: its name is the command path joined by "_".
const cli::Command& commandOf(const std::string& tool) {
  static const cmd::ReadOnlyTree tree;
  const cli::Command* command = &tree.root();
  std::istringstream words(tool);
  for (std::string word; std::getline(words, word, '_');) command = command->child(word);
  return *command;
}

// `run` less the argument `name`: its flag, its positional words, or the
// answer to its question and those after it, so that the input ends there.
mcp::CommandRun without(mcp::CommandRun run, const cli::Command& command, const std::string& name) {
  const auto& questions = command.spec().questions;
  for (size_t i = 0; i < questions.size(); ++i) {
    if (questions[i].name != name) continue;
    std::string kept;
    std::istringstream lines(run.answers);
    for (std::string line; i > 0 && std::getline(lines, line); --i) kept += line + "\n";
    run.answers = kept;
    return run;
  }
  std::string flag = "--" + name;
  std::replace(flag.begin(), flag.end(), '_', '-');
  auto given =
      std::find_if(run.words.begin(), run.words.end(), [&](const std::string& w) { return w.starts_with(flag + "="); });
  if (given != run.words.end())
    run.words.erase(given);
  else  // the one positional argument, and the "--" before it
    run.words.erase(std::find(run.words.begin(), run.words.end(), "--"), run.words.end());
  return run;
}

// Every argument a tool requires is one its command cannot run without: the
// command line the call makes, less that argument, is either refused before
// anything reaches the shop, or asks for the value on its input (where a
// tool cannot answer): the answer it reads then goes to the shop.
TEST(McpTools, EachRequiredArgumentIsOneTheCommandCannotRunWithout) {
  for (const mcp::Tool& tool : toolbox().tools()) {
    nlohmann::json entry = tool.describe();
    std::vector<nlohmann::json> examples = exampleArguments(entry["description"]);
    if (examples.empty()) continue;  // said by the test of descriptions
    Result<mcp::CommandRun> full = tool.prepare(examples[0]);
    if (!full) continue;  // likewise
    for (const auto& name : entry["inputSchema"].value("required", nlohmann::json::array())) {
      SCOPED_TRACE(tool.name() + " without " + name.get<std::string>());
      nlohmann::json lacking = examples[0];
      lacking.erase(name.get<std::string>());
      Result<mcp::CommandRun> refused = tool.prepare(lacking);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().text(), "invalid argument " + name.dump() + ": is required");

      mcp::CommandRun run = without(*full, commandOf(tool.name()), name);
      FakeShop shop;
      std::vector<std::string> words = {"--json", "--no-telemetry", "--no-audit-log"};
      words.insert(words.end(), run.words.begin(), run.words.end());
      const std::string typed = "typed-at-the-prompt";
      InProcessRun ran = runInProcess(words, run.answers + typed + "\n",
                                      config::Loaded{.config = {.BaseURL = shop.baseUrl(), .Token = "t"}});
      std::vector<Recorded> sent = shop.requests();
      bool asked = std::any_of(sent.begin(), sent.end(),
                               [&](const Recorded& r) { return r.body.find(typed) != std::string::npos; });
      if (asked) continue;
      EXPECT_NE(ran.status, 0) << ran.out;
      EXPECT_TRUE(sent.empty()) << sent[0].line() << " " << sent[0].body;
    }
  }
}

}  // namespace
}  // namespace tarvo::testing
