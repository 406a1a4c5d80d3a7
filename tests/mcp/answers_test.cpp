// Every tool's answer against the output schema it declares, with the
// bundled local shop behind it, signed in: reads as they are, writes under
// dry_run. Each tool is called with its required arguments alone, so a
// command that needs more than its schema requires fails here too.
#include <gtest/gtest.h>

#include <httplib.h>

#include <map>
#include <memory>
#include <string>

#include "cmd/root.h"
#include "in_process.h"
#include "json_schema.h"
#include "mcp/tools.h"
#include "tarvo_shop/server.h"

namespace tarvo::testing {
namespace {

// One server and one signed-in configuration serve the whole suite. State in the shop therefore
// carries over between calls: the test puts a product in the cart for real, and later calls in
// sessions of their own find it there.
class ToolAnswers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shop::ServerOptions options;
    options.password_iterations = 1;  // no need to be slow here
    std::string error;
    // Held as a raw pointer because it is a static of the suite; release() hands ownership over,
    // and TearDownTestSuite deletes it.
    server = shop::Server::start(options, error).release();
    // A failed assertion returns from this function at once, so signIn never runs against a null
    // server.
    ASSERT_NE(server, nullptr) << error;
    tokens = new config::Config(signIn());
  }
  static void TearDownTestSuite() {
    delete server;
    delete tokens;
  }

  // The configuration of the demo customer signed in, as `tarvo login`
  // leaves it.
  static config::Config signIn() {
    httplib::Client http("127.0.0.1", server->port());
    const std::string api = shop::kApiPath;
    // Signing in takes two steps: the shop first issues a session token, and the login request
    // then carries that token as its bearer. The session token stays the access token; only the
    // refresh token is taken from the login answer.
    auto session = http.Get((api + "/session.php").c_str());
    EXPECT_TRUE(session);
    if (!session) return {};
    std::string session_token = nlohmann::json::parse(session->body).value("token", "");
    nlohmann::json credentials = {{"email", shop::kDefaultDemoEmail}, {"password", shop::kDefaultDemoPassword}};
    auto login = http.Post((api + "/login.php").c_str(), {{"Authorization", "Bearer " + session_token}},
                           credentials.dump(), "application/json");
    EXPECT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
    if (!login) return {};
    return {.BaseURL = server->base_url(),
            .Token = session_token,
            .RefreshToken = nlohmann::json::parse(login->body).value("refresh_token", "")};
  }

  // The tools/call result of one call in a session of its own.
  static nlohmann::json call(const std::string& tool, const nlohmann::json& arguments) {
    nlohmann::json request = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}};
    // The session opens with initialize under id 0, so the tool call's answer can be recognised by
    // id 1. One message per line is the framing, which is why the request is dumped without
    // indentation.
    std::string input = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                        "\n" +
                        request.dump() + "\n";
    // Both logs are off, and the configuration is the signed-in one, so tools that need a customer
    // can answer.
    InProcessRun run =
        runInProcess({"mcp", "--no-telemetry", "--no-audit-log"}, input, config::Loaded{.config = *tokens});
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      // With exceptions off, a line that isn't JSON becomes a discarded value, which fails
      // is_object() and is skipped.
      nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
      if (answer.is_object() && answer.value("id", 0) == 1) return answer.value("result", nlohmann::json());
    }
    ADD_FAILURE() << tool << " got no answer: " << run.out << run.err;
    return nullptr;
  }

  static nlohmann::json structured(const std::string& tool, const nlohmann::json& arguments) {
    nlohmann::json result = call(tool, arguments);
    // The default of true makes a result without isError count as a failure.
    EXPECT_EQ(result.value("isError", true), false) << tool << ": " << result.dump();
    return result.value("structuredContent", nlohmann::json());
  }

  static const mcp::Toolbox& toolbox() {
    // The toolbox is built from the tree's root, so the tree is declared first: statics are
    // constructed in this order and destroyed in reverse. Both are built once and reused.
    static const cmd::ReadOnlyTree tree;
    static const mcp::Toolbox tools(tree.root());
    return tools;
  }

  static inline shop::Server* server = nullptr;
  static inline config::Config* tokens = nullptr;
};

TEST_F(ToolAnswers, EveryToolAnswersWhatItsOutputSchemaSaysWithItsRequiredArgumentsAlone) {
  // Values taken from what the shop holds, so that each call can succeed.
  nlohmann::json products = structured("browse", {{"sort", "newest"}})["results"];
  // The compare call needs two different products. The emptiness checks below likewise guard the
  // [0] lookups that fill the sample tables.
  ASSERT_GE(products.size(), 2u);
  const std::string code = products[0]["id"];
  nlohmann::json addresses = structured("account_address_list", nlohmann::json::object())["addresses"];
  nlohmann::json orders = structured("orders_list", nlohmann::json::object())["orders"];
  nlohmann::json categories = structured("categories", nlohmann::json::object())["items"];
  ASSERT_FALSE(addresses.empty());
  ASSERT_FALSE(orders.empty());
  ASSERT_FALSE(categories.empty());
  // Estimates and checkout need something in the cart.
  structured("cart_add", {{"product_id", code}, {"qty", 1}});

  // Keyed by argument name and shared by all tools, so one name must suit each tool that requires
  // it. Where it can't, as with "id" for a product and for an address, the table below takes over.
  const std::map<std::string, nlohmann::json> samples = {
      {"query", "pompa"},
      {"id", code},
      {"kat", categories[0]["kat"]},
      {"product_id", code},
      {"kode", code},
      {"noinv", orders[0]["noinv"]},
      {"amount", 150000},
      {"sender_name", "Budi Santoso"},
      {"sender_bank", "BCA"},
      {"target_name", "PT Lumendra Teknik Indonesia"},
      {"target_bank", "BCA"},
      {"target_account", "5270318888"},
  };
  // Arguments whose sample depends on the tool.
  const std::map<std::string, nlohmann::json> own = {
      {"compare", {{"product_id", {code, products[1]["id"]}}}},
      {"account_address_delete", {{"id", addresses[0]["id"]}}},
      {"account_address_default", {{"id", addresses[0]["id"]}}},
      {"account_address_update", {{"id", addresses[0]["id"]}}},
      {"account_update", {{"phone", "081234567890"}}},
  };
  for (const mcp::Tool& tool : toolbox().tools()) {
    SCOPED_TRACE(tool.name());
    nlohmann::json entry = tool.describe();
    ASSERT_TRUE(entry.contains("outputSchema"));
    EXPECT_EQ(entry["outputSchema"]["type"], "object");
    // Arguments come from three sources in order: the tool's own entry, then the first value of an
    // enum, then the sample for that name. For account_address_delete, "id" is already set to an
    // address here, so the loop leaves it alone.
    nlohmann::json arguments = own.contains(tool.name()) ? own.at(tool.name()) : nlohmann::json::object();
    // Optional arguments are left out on purpose. A new required argument without an enum or a
    // sample is reported by name, which is the cue to add one above.
    for (const auto& name : entry["inputSchema"].value("required", nlohmann::json::array())) {
      if (arguments.contains(name)) continue;
      const nlohmann::json& property = entry["inputSchema"]["properties"][name.get<std::string>()];
      if (property.contains("enum"))
        arguments[name] = property["enum"][0];
      else if (samples.contains(name))
        arguments[name] = samples.at(name);
      else
        ADD_FAILURE() << "no sample value for the required argument " << name;
    }
    // Tools that offer dry_run are only simulated, so the loop's deletes and updates don't remove
    // data that later tools need. For these tools it is the simulated answer that must match the
    // output schema.
    if (entry["inputSchema"]["properties"].contains("dry_run")) arguments["dry_run"] = true;
    nlohmann::json answer = structured(tool.name(), arguments);
    // Problems are added as failures without stopping, so one run lists the mismatches of every
    // tool.
    for (const std::string& problem : SchemaCheck::problems(entry["outputSchema"], answer))
      ADD_FAILURE() << problem << "\n in " << answer.dump();
  }
}

}  // namespace
}  // namespace tarvo::testing
