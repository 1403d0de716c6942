#pragma once
// The rules of accounts: registration, login with tokens, password reset and e-mail change by
// mailed codes, and the per-user values a logged-in client may change (language, rating).
// Methods block (storage, hashing, mail) and run on worker threads. The requests a stranger can
// make before login are limited per address (given as `address`; none for the administrator).

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/login_throttle.h"
#include "accounts/rate_limiter.h"
#include "accounts/rating_ledger.h"
#include "mail/mailer.h"
#include "settings/data_folder.h"
#include "storage/storage.h"
#include "texts/messages.h"

namespace jorvo::server {

inline constexpr std::int64_t kCodeLifetimeS = 10 * 60;
inline constexpr int kCodeTries = 5;  // per code; the account's allowance may leave fewer
inline constexpr int kCodeDigits = 6;
inline constexpr int kTokensKeptPerUser = 20;

// How a request ended: done (with the fields of the answer), refused (with a message for the
// user) or failed inside the server.
struct Outcome {
    enum class Kind { Done, Refused, Failed };
    Kind kind = Kind::Failed;
    std::string message;
    nlohmann::json fields = nlohmann::json::object();

    static Outcome done(nlohmann::json fields = nlohmann::json::object(), std::string text = {});
    static Outcome refused(std::string text);
    static Outcome failed();
};

struct Registration {
    std::string real_name;
    std::string handle_name;
    std::string password;
    std::string rank;
    double elo = 0;
    std::string email;
    std::string language = "ja";
    bool is_bot = false;
};

struct RatingUpdate {
    std::string handle_name;
    std::string token;
    double elo = 0;
    std::optional<std::string> outcome;  // "win", "loss", "draw" or none
    bool count_match = false;
};

// The result of checking a token against a handle.
struct Authentication {
    bool failed = false;                // the storage could not answer
    std::optional<UserRecord> user;     // set when the token belongs to the handle
    std::int64_t token_expires_at = 0;  // seconds since the epoch, with `user`
};

class AccountService {
  public:
    struct Dependencies {
        Storage& storage;
        Mailer& mailer;
        LoginThrottle& throttle;
        std::function<ServerConfig()> config;
        // Seconds since the epoch; replaceable so that expiry can be tested.
        std::function<std::int64_t()> now = nullptr;
        // The secret that reset mails' recovery keys are derived from, shared by every process
        // of a service; none (or empty): mails carry no key.
        std::function<std::string()> recovery_secret = nullptr;
    };

    explicit AccountService(Dependencies dependencies);

    // `by_administrator` allows reserved (robot) handles and accounts without name or address.
    Outcome register_account(const Registration& form, bool by_administrator = false,
                             const std::string& address = {});
    Outcome login(const std::string& handle, const std::string& password,
                  const std::string& address);

    Outcome request_password_reset(const std::string& handle, const std::string& address = {});
    Outcome reset_password(const std::string& handle, const std::string& otp,
                           const std::string& new_password, const std::string& address = {});
    Outcome request_email_change(const std::string& handle, const std::string& password,
                                 const std::string& new_email, const std::string& address);
    Outcome confirm_email_change(const std::string& handle, const std::string& code,
                                 const std::string& address = {});

    Authentication authenticate(const std::string& handle, const std::string& token);
    Outcome set_language(const std::string& handle, const std::string& token,
                         const std::string& language);
    // A client's report of its rating after a game. The server rates the games it saw end
    // itself; the report changes nothing and is accepted only when it is the rating (and
    // outcome) of the handle's last rated game, waiting briefly for a game still being settled.
    Outcome update_rating(const RatingUpdate& update);
    // The games whose ratings are not stored yet; the real-time side opens and settles them.
    RatingLedger& rating_ledger() { return rating_ledger_; }

    // For administrators: a new password without the old one or a code.
    Outcome set_password(const std::string& handle, const std::string& new_password);

    // Called (on the worker thread of the request) after every login of the handle was revoked
    // (a new password): whoever is still connected with one of them must be let go. Set it
    // before the server runs.
    using RevocationListener = std::function<void(const std::string& handle)>;
    void on_logins_revoked(RevocationListener listener) {
        revocation_listener_ = std::move(listener);
    }

    // Called (on the worker thread of the request) after a rating change was stored, with the
    // handle and the new rating. Set it before the server runs.
    using RatingListener = std::function<void(const std::string& handle, double elo)>;
    void on_rating_changed(RatingListener listener) { rating_listener_ = std::move(listener); }

    // The allowances of strangers' requests are counted from now on with the other processes of
    // the service.
    void share_limits(std::shared_ptr<SharedLimits> shared) {
        requests_.share_with(std::move(shared), "requests:");
    }

    // The language stored with the handle's account; Japanese when there is none.
    std::string language_of(const std::string& handle);

    static nlohmann::json user_json(const UserRecord& user);

  private:
    std::int64_t now() const;
    // False when `address` has used up its hourly allowance of requests of the kind.
    bool admit(const char* kind, int per_hour, const std::string& address);
    Outcome send_code(const UserRecord& user, CodePurpose purpose, const std::string& address,
                      const std::string& payload);
    // Spends one try of the code; Done carries the code's payload in fields["payload"].
    Outcome check_code(const UserRecord& user, CodePurpose purpose, const std::string& code,
                       Msg wrong_message);
    bool password_matches(const UserRecord& user, const std::string& password);

    Dependencies deps_;
    RatingListener rating_listener_;
    RatingLedger rating_ledger_;
    RevocationListener revocation_listener_;
    RateLimiter requests_;
};

}  // namespace jorvo::server
