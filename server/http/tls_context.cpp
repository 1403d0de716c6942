/*
 * Builds the context step by step and returns at the first failure with `error` filled, so a
 * caller gets either a complete TLS identity or a null pointer. On success `error` is left
 * untouched, so the pointer is what tells the outcome.
 */
#include "http/tls_context.h"

#include <openssl/ssl.h>

namespace jorvo::server {

namespace ssl = boost::asio::ssl;

std::shared_ptr<ssl::context> load_server_tls(const std::string& certificate_file,
                                              const std::string& key_file, std::string& error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    boost::system::error_code ec;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                         ec);
    if (ec) {
        error = "cannot set up TLS: " + ec.message();
        return nullptr;
    }
    context->use_certificate_chain_file(certificate_file, ec);
    if (ec) {
        error = "cannot read the certificate " + certificate_file + ": " + ec.message();
        return nullptr;
    }
    context->use_private_key_file(key_file, ssl::context::pem, ec);
    if (ec) {
        error = "cannot read the private key " + key_file + ": " + ec.message();
        return nullptr;
    }
    // Has to come after both files are loaded, since it compares the key and certificate held in
    // the context. Without it a mismatched pair could go unnoticed until clients try to connect.
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        error = "the private key " + key_file + " does not belong to the certificate " +
                certificate_file;
        return nullptr;
    }
    return context;
}

}  // namespace jorvo::server
