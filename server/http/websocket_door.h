#pragma once
// The second door of the server's port: a component that takes over connections whose request
// asks for a WebSocket on a path it claims. The HTTP side knows nothing more of it.

#include <memory>
#include <string>
#include <string_view>

namespace jorvo::server {

struct UpgradeRequest;  // http/upgrade_request.h

class WebSocketDoor {
  public:
    virtual ~WebSocketDoor() = default;

    // True when upgrades to this path belong here; other paths go to the endpoints.
    virtual bool claims(std::string_view path) const = 0;
    // Takes the connection, its request and its connection slot. Called on the connection's
    // strand; must not block.
    virtual void take_over(UpgradeRequest&& request) = 0;
    // The path as it may appear in a log line (a claimed path may carry a secret).
    virtual std::string loggable(std::string_view path) const { return std::string(path); }
};

}  // namespace jorvo::server
