// Side-by-side product comparison.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {

struct CompareOptions {
  bool ai_prompt = false;
};

}  // namespace

void addCompareCommand(cli::Command& root) {
  auto [compareCmd, compare] = root.addCommand<CompareOptions>(
      {.use = "compare [product_id ...]",
       .short_help = "Compare 2 to 4 products side-by-side",
       .args = cli::countBetween(2, 4, "please provide 2 to 4 product IDs")},
      notAvailableYetWith);
  compareCmd.boolFlag(compare.ai_prompt, "ai-prompt", 0, "print AI explanation prompt for downstream agents");
}

}  // namespace tarvo::cmd
