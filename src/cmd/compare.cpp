// Side-by-side product comparison.
#include "cmd/families.h"

namespace tarvo::cmd {

namespace {
bool compareShowAIPrompt = false;
}  // namespace

void addCompareCommand(cli::Command& root) {
  auto& compareCmd = root.addCommand({.use = "compare [product_id ...]",
                                      .short_help = "Compare 2 to 4 products side-by-side",
                                      .args = cli::countBetween(2, 4, "please provide 2 to 4 product IDs")},
                                     notAvailableYet());
  compareCmd.boolFlag(compareShowAIPrompt, "ai-prompt", 0, "print AI explanation prompt for downstream agents");
}

}  // namespace tarvo::cmd
