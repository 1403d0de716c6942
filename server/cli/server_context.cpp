#include "cli/server_context.h"

#include <sys/stat.h>

#include <fstream>

#include "accounts/crypto.h"
#include "storage/pg_storage.h"
#include "storage/sqlite_storage.h"

namespace jorvo::server {

namespace {

// A secret of this data folder's own, made at the first start and readable by the server alone.
std::string folder_secret(const std::filesystem::path& file) {
    std::string secret;
    if (std::ifstream in(file); in && std::getline(in, secret) && secret.size() >= 32) {
        return secret;
    }
    secret = random_hex(32);
    const auto temporary = std::filesystem::path(file.string() + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << secret << "\n";
        if (!out) return {};
    }
    ::chmod(temporary.c_str(), 0600);
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    return ec ? std::string() : secret;
}

}  // namespace

// Converts the file's current contents at each call; the callbacks made in open() rely on this to
// see later edits.
ServerConfig ServerContext::config() const {
    return read_server_config(server_config->current());
}

std::unique_ptr<ServerContext> ServerContext::open(const std::filesystem::path& root,
                                                   std::string& error,
                                                   const std::string& database) {
    auto context = std::make_unique<ServerContext>();
    context->folder.root = root;
    if (!crypto_ready()) {
        error = "libsodium cannot be initialised";
        return nullptr;
    }
    if (!context->folder.prepare()) {
        error = "cannot create the data folder " + root.string();
        return nullptr;
    }
    context->public_settings = std::make_unique<JsonFile>(context->folder.public_settings(),
                                                          default_public_settings(), false);
    context->server_config =
        std::make_unique<JsonFile>(context->folder.server_config(), default_server_config(), true);
    if (!context->public_settings->ensure_exists() || !context->server_config->ensure_exists()) {
        error = "cannot write the settings files in " + root.string();
        return nullptr;
    }
    // The configuration file can hold the URI so that a password in it stays out of the
    // process list.
    std::string uri = database;
    if (uri.empty()) {
        const auto config = context->server_config->current();
        if (auto found = config.find("database"); found != config.end() && found->is_string()) {
            uri = found->get<std::string>();
        }
    }
    if (uri.empty()) {
        context->storage = SqliteStorage::open(context->folder.database());
        if (!context->storage) {
            error = "cannot open the database " + context->folder.database().string();
            return nullptr;
        }
    } else if (is_postgresql_uri(uri)) {
        context->storage = PgStorage::open(uri);
        if (!context->storage) {
            error = "cannot open the database " + redacted_database_uri(uri);
            return nullptr;
        }
    } else {
        error = "the database must be a postgresql:// URI: " + redacted_database_uri(uri);
        return nullptr;
    }
    auto* raw = context.get();
    context->mailer = std::make_unique<ConfiguredMailer>([raw] { return raw->config(); },
                                                         context->folder.outbox());
    context->throttle =
        std::make_unique<LoginThrottle>([raw] { return login_policies(raw->config().limits); });
    // Recovery keys mailed by one process of a service must work on the others: their shared
    // secret (from which a key of its own is drawn) when there is one, else the folder's.
    const auto own_secret = folder_secret(root / "recovery_secret");
    auto recovery_secret = [raw, own_secret] {
        const auto config = raw->server_config->current();
        const auto shared = config.find("cluster_secret");
        if (shared != config.end() && shared->is_string() &&
            shared->get<std::string>().size() >= 16) {
            return sha256_hex(shared->get<std::string>(), "password reset keys\n");
        }
        return own_secret;
    };
    context->accounts = std::make_unique<AccountService>(
        AccountService::Dependencies{*context->storage, *context->mailer, *context->throttle,
                                     [raw] { return raw->config(); }, nullptr, recovery_secret});
    context->tournaments = std::make_unique<TournamentService>(*context->storage);
    context->client_logs = std::make_unique<LogStore>(
        context->folder.client_logs(), [raw] { return raw->config().client_log_quota_bytes; },
        [raw] { return raw->config().limits; });
    return context;
}

}  // namespace jorvo::server
