/*
 * Holds one process-wide transport function behind a mutex and sends requests through it, turning
 * a missing transport or an exception into a failed reply.
 */
#include "base/http_transport.h"

#include <exception>
#include <memory>
#include <mutex>

namespace jorvo {

namespace {

std::mutex transport_mutex;
std::shared_ptr<const HttpTransport> installed_transport;

}  // namespace

void set_http_transport(HttpTransport transport) {
    auto next = transport ? std::make_shared<const HttpTransport>(std::move(transport)) : nullptr;
    std::lock_guard lock(transport_mutex);
    installed_transport = std::move(next);
}

TransportReply send_http(const TransportRequest& request) {
    std::shared_ptr<const HttpTransport> transport;
    {
        // Only the pointer is copied under the lock. The call runs outside it, so a slow request
        // does not hold up others, and a transport replaced meanwhile lives on until its running
        // calls return.
        std::lock_guard lock(transport_mutex);
        transport = installed_transport;
    }
    if (!transport) {
        TransportReply reply;
        reply.error = "no HTTP transport installed";
        return reply;
    }
    try {
        return (*transport)(request);
    } catch (const std::exception& e) {
        TransportReply reply;
        reply.error = e.what();
        return reply;
    } catch (...) {
        TransportReply reply;
        reply.error = "unknown transport failure";
        return reply;
    }
}

}  // namespace jorvo
