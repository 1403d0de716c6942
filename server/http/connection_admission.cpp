#include "http/connection_admission.h"

#include "http/http_session.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.http");
    return channel;
}

}  // namespace

void admit_connection(boost::asio::ip::tcp::socket socket,
                      const std::shared_ptr<SharedState>& state, const std::string& address) {
    boost::system::error_code ignored;
    switch (state->try_open_connection(address)) {
        case SharedState::Admission::ServerFull:
            log()->warn("Connection from {} refused: {} connections open", address,
                        state->open_connections());
            socket.close(ignored);
            return;
        case SharedState::Admission::AddressFull:
            log()->warn("Connection from {} refused: that address has {} connections open", address,
                        state->options().max_connections_per_address);
            socket.close(ignored);
            return;
        case SharedState::Admission::Open:
            // Game messages are small and answered at once: Nagle's wait for more bytes,
            // meeting the peer's delayed acknowledgement, would hold a relayed move back for
            // tens of ms.
            socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(socket), state, address)->run();
            return;
    }
}

}  // namespace jorvo::server
