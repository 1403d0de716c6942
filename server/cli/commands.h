#pragma once
// The sub-commands of jorvo_server; each returns the process's exit status.

#include <string>
#include <vector>

namespace jorvo::server {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int run_serve(const std::vector<std::string>& words);
int run_admin(const std::vector<std::string>& words);

// Usage texts, printed on request or after a usage error.
extern const char* const kServeUsage;
extern const char* const kAdminUsage;

}  // namespace jorvo::server
