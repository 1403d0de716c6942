#pragma once
// The online list as a member was last told it, by handle, and what a newer list changes in
// it: members hear each change of presence as such rather than the whole list again.

#include <map>
#include <string>
#include <vector>

#include "net/cloud_messages.h"

namespace jorvo::server::realtime {

using PresenceView = std::map<std::string, net::cloud::OnlineUser>;

// The first entry of a handle counts.
PresenceView presence_view(std::vector<net::cloud::OnlineUser> users);
// What turns `before` into `after`: new and changed entries, and the handles gone.
net::cloud::OnlineChange presence_change(const PresenceView& before, const PresenceView& after);

}  // namespace jorvo::server::realtime
