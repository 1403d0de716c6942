#pragma once
// The base layer needs a few HTTP calls (server settings, log shipping, log upload) but sits
// below the network layer that owns the HTTP client. The network layer installs its client here
// at start-up; until then every call fails cleanly.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace jorvo {

struct TransportRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout_s = 10.0;
};

struct TransportReply {
    bool ok = false;   // an answer with a status below 400 arrived
    long status = 0;   // 0 when no answer arrived
    std::string body;  // empty unless ok
    std::string error;
};

using HttpTransport = std::function<TransportReply(const TransportRequest&)>;

// Replaces the process-wide transport; an empty function uninstalls it.
void set_http_transport(HttpTransport transport);

// Sends through the installed transport; never throws. Without a transport the reply is a
// failure saying so.
TransportReply send_http(const TransportRequest& request);

}  // namespace jorvo
