/*
 * Creates numbered accounts directly in a database and returns each handle with a login token that
 * is ready to use. Both entry points check the crypto library, open their own kind of storage and
 * pass it to one shared routine, which inserts a user, reads the record back for its id and stores
 * the hash of a fresh token under it. The first failure sets the error text and returns an empty
 * list; accounts already written by then stay in the database.
 */
#include "bench_accounts.h"

#include <chrono>
#include <cstdio>

#include "accounts/account_service.h"
#include "accounts/crypto.h"
#include "settings/data_folder.h"
#include "storage/pg_storage.h"
#include "storage/sqlite_storage.h"

namespace jorvo::bench {

namespace {

using namespace jorvo::server;

std::vector<BenchAccount> provision(Storage& storage, const std::string& prefix, int count,
                                    std::string& error) {
    // Seconds since the epoch, used for the creation time as well as the start and end of each
    // token.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Nobody logs in with a password here; the hash of none matches no password.
    const std::string password_hash = decoy_password_hash();
    std::vector<BenchAccount> accounts;
    accounts.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        char number[16];
        // Pads to four digits but never cuts: 7 becomes 0007 and 12345 stays 12345. Sixteen bytes
        // hold any int.
        std::snprintf(number, sizeof number, "%04d", i);
        UserRecord user;
        user.handle_name = prefix + number;
        user.real_name = "Load Test";
        user.email = user.handle_name + "@example.com";
        user.password_hash = password_hash;
        user.rank = "1級";
        user.elo = 1500;
        user.created_at = now;
        if (storage.create_user(user) != CreateResult::Created) {
            error = "cannot create " + user.handle_name;
            return {};
        }
        // The token is stored under the user's id, which is taken from the stored record.
        auto stored = storage.find_user(user.handle_name);
        if (!stored.value) {
            error = "cannot read back " + user.handle_name;
            return {};
        }
        // The plain token goes only to the caller; the database gets its SHA-256. It expires after
        // 24 * 3600 = 86400 seconds, so the accounts serve runs within a day.
        BenchAccount account{user.handle_name, random_hex(32)};
        if (!storage.store_token(stored.value->id, sha256_hex(account.token), now, now + 24 * 3600,
                                 kTokensKeptPerUser)) {
            error = "cannot store a token for " + user.handle_name;
            return {};
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

}  // namespace

std::vector<BenchAccount> provision_accounts(const std::filesystem::path& data_dir,
                                             const std::string& prefix, int count,
                                             std::string& error) {
    if (!crypto_ready()) {
        error = "libsodium does not start";
        return {};
    }
    // The folder has to exist before the database file in it can be opened.
    DataFolder folder{data_dir};
    if (!folder.prepare()) {
        error = "cannot create " + data_dir.string();
        return {};
    }
    auto storage = SqliteStorage::open(folder.database());
    if (!storage) {
        error = "cannot open " + folder.database().string();
        return {};
    }
    return provision(*storage, prefix, count, error);
}

std::vector<BenchAccount> provision_accounts_in(const std::string& uri, const std::string& prefix,
                                                int count, std::string& error) {
    if (!crypto_ready()) {
        error = "libsodium does not start";
        return {};
    }
    auto storage = PgStorage::open(uri);
    if (!storage) {
        // A database URI can contain a password, so only the redacted form goes into the message.
        error = "cannot open " + redacted_database_uri(uri);
        return {};
    }
    return provision(*storage, prefix, count, error);
}

}  // namespace jorvo::bench
