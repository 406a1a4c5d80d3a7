// Sign-in and session commands.
#include "cmd/families.h"

namespace tarvo::cmd {

void addAuthCommands(cli::Command& root) {
  root.addCommand({.use = "login", .short_help = "Authenticate CLI with your Lumendra account"}, notAvailableYet);
  root.addCommand({.use = "logout", .short_help = "Revoke CLI token and remove local session"}, notAvailableYet);
  root.addCommand({.use = "refresh", .short_help = "Refresh CLI access token using stored refresh token"},
                  notAvailableYet);
  root.addCommand({.use = "session", .short_help = "Show current CLI session (whoami)", .aliases = {"whoami"}},
                  notAvailableYet);
}

}  // namespace tarvo::cmd
