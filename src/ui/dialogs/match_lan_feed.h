#pragma once
// What a matchmaking dialog hears on the local network while it is open: LAN offers, and the
// notices that an offer was taken or withdrawn. Each port has a listener thread of its own; what
// they hear reaches the handlers on the UI thread, and nothing once the context is destroyed.

#include <QObject>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace jorvo {

namespace net::lan {
class DatagramListener;
}

class MatchLanFeed {
  public:
    struct Handlers {
        // A well-formed offer record and the sender's address.
        std::function<void(const nlohmann::json& offer, const std::string& address)> offer;
        // The offer of this host is gone (taken or withdrawn), says a notice from `address`.
        std::function<void(const std::string& host_name, const std::string& address)> taken;
    };

    MatchLanFeed(QObject* context, Handlers handlers);
    ~MatchLanFeed();
    MatchLanFeed(const MatchLanFeed&) = delete;
    MatchLanFeed& operator=(const MatchLanFeed&) = delete;

    // A port that cannot be bound is simply not heard.
    void start();
    void stop();

  private:
    QObject* context_;
    Handlers handlers_;
    std::unique_ptr<net::lan::DatagramListener> offers_;
    std::unique_ptr<net::lan::DatagramListener> taken_;
};

}  // namespace jorvo
