// The tools made from the program's own command tree: which commands become
// tools, what their schemas and hints say, and the command line a call
// becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "cli/command.h"
#include "cmd/root.h"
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

// The least a call can give: each required argument, with a value its
// schema takes.
nlohmann::json leastArguments(const nlohmann::json& input_schema) {
  nlohmann::json arguments = nlohmann::json::object();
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
    Result<mcp::CommandRun> run = tool->prepare(leastArguments(tool->describe()["inputSchema"]));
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
           "kota_id":{"type":"string","maxLength":131072}}})"},
      {"orders_list",
       R"({"type":"object","additionalProperties":false,"properties":{
           "status":{"type":"string","maxLength":131072,"enum":["O","B","P","K","D","C","T"]}}})"},
      {"browse",
       R"({"type":"object","additionalProperties":false,"properties":{"page":{"type":"integer","default":1},
           "per_page":{"type":"integer","default":20},"kat":{"type":"string","maxLength":131072},
           "sort":{"type":"string","maxLength":131072,"enum":["popular","newest","price_asc","price_desc"],
             "default":"popular"}}})"},
      // The code as an argument or as --kode is one property, required as
      // the command requires one of them.
      {"account_wishlist_add",
       R"({"type":"object","additionalProperties":false,"required":["kode"],"properties":{
           "kode":{"type":"string","maxLength":131072},"dry_run":{"type":"boolean","default":false}}})"},
      // The flags a command requires are required.
      {"account_address_delete",
       R"({"type":"object","additionalProperties":false,"required":["id"],"properties":{"id":{"type":"integer"},
           "dry_run":{"type":"boolean","default":false}}})"},
      // --yes answers a question only a terminal is asked: no property.
      {"cart_remove",
       R"({"type":"object","additionalProperties":false,"required":["product_id"],"properties":{
           "product_id":{"type":"string","maxLength":131072},"dry_run":{"type":"boolean","default":false}}})"},
      // What the prompts would ask is required.
      {"payment_confirm",
       R"({"type":"object","additionalProperties":false,"required":["noinv","amount","sender_name","sender_bank",
           "target_name","target_bank","target_account"],"properties":{"noinv":{"type":"string","maxLength":131072},
           "amount":{"type":"integer"},"sender_name":{"type":"string","maxLength":131072},
           "sender_bank":{"type":"string","maxLength":131072},"sender_account":{"type":"string","maxLength":131072},
           "target_name":{"type":"string","maxLength":131072},"target_bank":{"type":"string","maxLength":131072},
           "target_account":{"type":"string","maxLength":131072},"notes":{"type":"string","maxLength":131072},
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

TEST(McpTools, DescriptionsComeFromTheHelpWithItsExamplesAndValues) {
  nlohmann::json search = described("search");
  EXPECT_EQ(search["title"], "Search products by keyword");
  EXPECT_EQ(search["description"],
            "Search products by keyword, brand, or model name.\n\nExamples:\n  tarvo search drill\n  tarvo search "
            "\"bosch gsb 600\" --page 2\n  tarvo search makita --json");
  EXPECT_EQ(search["inputSchema"]["properties"]["page"]["description"], "page number");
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

}  // namespace
}  // namespace tarvo::testing
