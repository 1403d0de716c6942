#pragma once
// Pieces shared by the admin sub-commands.

#include <string>

#include "accounts/account_service.h"
#include "cli/arguments.h"
#include "cli/server_context.h"

namespace jorvo::server {

int admin_usage_error(const std::string& problem);
// Prints the text (to standard error when not ok) and gives the exit status.
int report(bool ok, const std::string& text);
int report(const Outcome& outcome, const std::string& success_text);

int run_tournament_admin(ServerContext& context, const Arguments& args);

}  // namespace jorvo::server
