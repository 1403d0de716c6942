#pragma once
// The server's TLS identity: its certificate chain and private key, read once at start.

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace jorvo::server {

// A server context for TLS 1.2 and later with the PEM certificate chain and the PEM key; nothing,
// with the reason in `error`, when either cannot be read or the key does not fit the certificate.
std::shared_ptr<boost::asio::ssl::context> load_server_tls(const std::string& certificate_file,
                                                           const std::string& key_file,
                                                           std::string& error);

}  // namespace jorvo::server
