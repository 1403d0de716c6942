#pragma once
// Accounts for the load benchmark. Logging a thousand users in over HTTP would spend minutes
// in password hashing that the benchmark does not measure, so the accounts and their login
// tokens go straight into the server's database (hashed as the server keeps them) before the
// server starts.

#include <filesystem>
#include <string>
#include <vector>

namespace jorvo::bench {

struct BenchAccount {
    std::string handle;
    std::string token;
};

// `count` accounts named `prefix` followed by a four-digit number, in the SQLite database of
// the data folder `data_dir`; empty (with `error` set) when the database cannot be written.
std::vector<BenchAccount> provision_accounts(const std::filesystem::path& data_dir,
                                             const std::string& prefix, int count,
                                             std::string& error);

// The same accounts in the PostgreSQL database at `uri` (postgresql://…), which several server
// processes then share.
std::vector<BenchAccount> provision_accounts_in(const std::string& uri, const std::string& prefix,
                                                int count, std::string& error);

}  // namespace jorvo::bench
