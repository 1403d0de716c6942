/*
 * Turns a list of online users into a map by handle and compares two such maps, so that an update
 * carries just the entries that are new, differ in rank or bot flag, or are gone.
 */
#include "realtime/presence_view.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

PresenceView presence_view(std::vector<cloud::OnlineUser> users) {
    PresenceView view;
    for (auto& user : users) {
        // Copied beforehand because the next line moves from `user` as well, and a call may
        // evaluate its arguments in either order.
        auto handle = user.handle;
        view.try_emplace(std::move(handle), std::move(user));
    }
    return view;
}

cloud::OnlineChange presence_change(const PresenceView& before, const PresenceView& after) {
    cloud::OnlineChange change;
    for (const auto& [handle, user] : after) {
        auto was = before.find(handle);
        if (was == before.end() || was->second.is_bot != user.is_bot ||
            was->second.rank != user.rank) {
            change.users.push_back(user);
        }
    }
    for (const auto& [handle, user] : before) {
        if (!after.count(handle)) change.left.push_back(handle);
    }
    return change;
}

}  // namespace jorvo::server::realtime
