/*
 * Builds either the plain or the TLS stream and leaves the other pointer null, which steers the
 * later calls. The closing functions are free functions in this namespace so that Beast finds them
 * through the stream's type.
 */
#include "net/transport_stream.h"

namespace jorvo::net {

TransportStream::TransportStream(Tcp&& tcp) : plain_(std::make_unique<Tcp>(std::move(tcp))) {}

TransportStream::TransportStream(const executor_type& executor)
    : plain_(std::make_unique<Tcp>(executor)) {}

TransportStream::TransportStream(Tcp&& tcp, boost::asio::ssl::context& context)
    : tls_(std::make_unique<Tls>(std::move(tcp), context)) {}

TransportStream::TransportStream(const executor_type& executor, boost::asio::ssl::context& context)
    : tls_(std::make_unique<Tls>(executor, context)) {}

void teardown(boost::beast::role_type role, TransportStream& stream,
              boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    // Passing the layer itself, not the wrapper, selects Beast's own overload rather than this
    // function again.
    if (auto* tls = stream.tls()) {
        teardown(role, *tls, ec);
    } else {
        teardown(role, stream.tcp(), ec);
    }
}

void beast_close_socket(TransportStream& stream) {
    boost::system::error_code ignored;
    stream.socket().close(ignored);
}

}  // namespace jorvo::net
