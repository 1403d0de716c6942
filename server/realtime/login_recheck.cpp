/*
 * Closes connections whose login token stopped being valid after they logged in. When the timer
 * fires, a round copies the logins of the members connected here, has their digests looked up in
 * storage through `run_blocking`, and posts those without an owner back to the loop, which closes
 * them. The next wait starts only once a round has ended, so rounds don't overlap.
 */
#include "realtime/login_recheck.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "base/server_settings.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

constexpr auto kDefaultInterval = std::chrono::seconds(30);

class LoginRecheck : public std::enable_shared_from_this<LoginRecheck> {
  public:
    explicit LoginRecheck(RealtimeCore& core) : core_(core), timer_(core.loop) {}

    // Reads the setting anew before each wait. The callback holds a weak pointer, since a strong
    // one would keep the object alive from round to round.
    void next_round() {
        const auto config = core_.hub.services().server_config
                                ? core_.hub.services().server_config()
                                : nlohmann::json::object();
        timer_.start(login_recheck_interval(config), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->round();
        });
    }

  private:
    // A copy, because a `Member` may be gone by the time storage has answered.
    struct Login {
        std::string handle;
        std::string digest;
    };

    void round() {
        std::vector<Login> logins;
        for (const Member* member : core_.hub.members()) {
            // A guest's own process checks its login.
            if (member->guest || !member->peer || member->token_digest.empty()) continue;
            logins.push_back({member->handle, member->token_digest});
        }
        // The timer is one-shot: without a restart here, one round with nobody to check would end
        // the rechecks.
        if (logins.empty()) return next_round();
        auto& services = core_.hub.services();
        services.run_blocking([weak = weak_from_this(), &services, logins = std::move(logins)] {
            const auto now = static_cast<std::int64_t>(std::time(nullptr));
            std::vector<Login> gone;
            for (const auto& login : logins) {
                const auto owner = services.storage.token_owner(login.digest, now);
                // A storage that does not answer says nothing about the token.
                if (!owner.failed && !owner.value) gone.push_back(login);
            }
            auto self = weak.lock();
            if (!self) return;
            // Members may only be touched on the strand.
            self->core_.loop.post([weak, gone = std::move(gone)] {
                auto self = weak.lock();
                if (!self) return;
                self->close(gone);
                self->next_round();
            });
        });
    }

    void close(const std::vector<Login>& gone) {
        for (const auto& login : gone) {
            Member* member = core_.hub.member(login.handle);
            // Only the connection of that login: a newer one of the account stays.
            if (!member || member->guest || !member->peer || member->token_digest != login.digest) {
                continue;
            }
            log()->info("Closing the connection of {}: its login token is no longer valid",
                        login.handle);
            member->peer->close();
        }
    }

    RealtimeCore& core_;
    HubTimer timer_;
};

}  // namespace

std::chrono::milliseconds login_recheck_interval(const nlohmann::json& server_config) {
    if (!server_config.is_object()) return kDefaultInterval;
    auto found = server_config.find("login_recheck_sec");
    if (found == server_config.end()) return kDefaultInterval;
    // NaN would pass through the clamp below, and casting it to an integer is undefined.
    const auto seconds = setting_as_number(*found);
    if (!seconds || !std::isfinite(*seconds)) return kDefaultInterval;
    // In seconds, from one to a day: 0 gives 1000 ms, 1.5 gives 1500 ms.
    return std::chrono::milliseconds(
        static_cast<long long>(std::clamp(*seconds, 1.0, 24.0 * 3600) * 1000));
}

// The caller must keep the result, as dropping it ends the rechecks; `core` must outlive it.
std::shared_ptr<void> install_login_recheck(RealtimeCore& core) {
    auto recheck = std::make_shared<LoginRecheck>(core);
    recheck->next_round();
    return recheck;
}

}  // namespace jorvo::server::realtime
