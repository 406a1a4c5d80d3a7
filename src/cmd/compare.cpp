// Side-by-side product comparison. The shop decides which specifications
// compare and in which order; this only lays them out.
#include "api/compare.h"
#include "cmd/context.h"
#include "cmd/families.h"
#include "common/strings.h"
#include "ui/format.h"

namespace tarvo::cmd {

namespace {

struct CompareOptions {
  // Only the text output heeds this: with --json, present() prints the whole record and never
  // calls the renderer that reads the flag.
  bool ai_prompt = false;
};

// The separator goes before each part but the first, so an empty list gives an empty string, and
// {"a", "b"} with " | " gives "a | b".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : separator) + parts[i];
  return out;
}

// Each row holds its cells in the order of the headers passed to renderTable(), so a column added
// to one must be added to the other at the same place. A product without specs_summary still gets
// its last cell, an empty one.
std::string overviewTable(const std::vector<api::ComparedProduct>& products, size_t width) {
  std::vector<std::vector<ui::Cell>> rows;
  for (const auto& p : products)
    rows.push_back({p.id, p.name, p.brand, p.type, ui::rupiah(p.price), p.status_text,
                    joined(p.specs_summary.value_or(std::vector<std::string>{}), " | ")});
  return ui::renderTable({"ID", ui::shrinking("Name"), ui::shrinking("Brand"), ui::shrinking("Type"), "Price", "Status",
                          ui::shrinking("Top Specs")},
                         rows, width);
}

// A product's value for one specification, "-" when it has none worth showing.
std::string specValue(const api::ComparedProduct& product, const std::string& name) {
  if (!product.specifications) return "-";
  auto found = product.specifications->find(name);
  // A value of nothing but whitespace counts as missing. The trim serves this test alone: a value
  // that passes is returned with its own spacing.
  if (found == product.specifications->end() || strings::trimSpace(found->second).empty()) return "-";
  return found->second;
}

// Each product's column is headed by its identifier and holds free text:
// the heading stays whole when the values are shortened.
std::string specificationTable(const std::vector<std::string>& spec_keys,
                               const std::vector<api::ComparedProduct>& products, size_t width) {
  std::vector<ui::Header> headers = {ui::shrinking("Spec")};
  for (const auto& p : products) headers.push_back(ui::shrinking(p.id));
  std::vector<std::vector<ui::Cell>> rows;
  // spec_keys sets the rows and their order. specValue() gives a cell even for a product that
  // lacks the specification, so each row is as long as the headers: two products make three
  // headers and three cells.
  for (const std::string& name : spec_keys) {
    std::vector<ui::Cell> row = {name};
    for (const auto& p : products) row.push_back(specValue(p, name));
    rows.push_back(std::move(row));
  }
  return ui::renderTable(headers, rows, width);
}

std::string renderComparison(const api::compareResponse& response, const ui::Style& style, bool with_ai_prompt) {
  const auto products = response.products.value_or(std::vector<api::ComparedProduct>{});
  const auto spec_keys = response.spec_keys.value_or(std::vector<std::string>{});
  std::string out = style.heading(response.title) + "\n" + overviewTable(products, style.width);
  // Without spec_keys the text ends here: the AI prompt does not follow either, even when it was
  // asked for.
  if (spec_keys.empty()) return out + "\nNo comparable specs found.\n";
  out += "\nSpecifications Comparison:\n" + specificationTable(spec_keys, products, style.width);
  if (with_ai_prompt) out += "\nAI Explanation Prompt:\n" + ui::safe(response.ai_explanation_prompt) + "\n";
  return out;
}

// The lambdas can capture by reference because showResult() is done with them when it returns. An
// error from getting the client or from the request is returned as the status, and nothing is
// rendered.
Status runCompare(const CompareOptions& options, const cli::Args& args, Context& context) {
  return showResult(
      context, Access::Public, [&](api::Client& client) { return api::compare(client, args); },
      [&](const api::compareResponse& response, const ui::Style& style) {
        return renderComparison(response, style, options.ai_prompt);
      });
}

}  // namespace

void addCompareCommand(cli::Command& root, Context& context) {
  auto [compareCmd, compare] = root.addCommand<CompareOptions>(
      {.use = "compare [product_id ...]",
       .short_help = "Compare 2 to 4 products side-by-side",
       .agent_help = "Compares 2 to 4 products side by side by their codes: price in whole "
                     "rupiah, stock code and its text, key specifications and all "
                     "specifications, with their names in display order. No sign-in "
                     "needed.\n\nExample arguments: {\"product_id\": [\"TM279\", \"PA202\"]}",
       .answer = json::schemaOf<api::compareResponse>,
       .example = "  tarvo compare TM279 PA202\n  tarvo compare TM279 PA202 "
                  "--ai-prompt\n  tarvo compare TM279 PA202 --json",
       .args = cli::countBetween(2, 4, "please provide 2 to 4 product IDs"),
       .wait_label = "Loading the products to compare"},
      boundTo(context, runCompare));
  compareCmd.boolFlag(compare.ai_prompt, "ai-prompt", 0, "print AI explanation prompt for downstream agents");
}

}  // namespace tarvo::cmd
