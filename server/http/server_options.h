#pragma once
// How the HTTP side of the server listens, how long it waits for its peers, and how much work
// it takes on at once.

#include <cstddef>
#include <string>

#include "addresses/trusted_proxies.h"

namespace jorvo::server {

struct ServerOptions {
    std::string listen_address = "127.0.0.1";
    unsigned short port = 8000;  // 0 picks a free port (see port_file)
    std::string port_file;       // when set, the bound port is written there once listening
    int io_threads = 2;
    int worker_threads = 4;
    // Longest wait for a request's header, its body, or for the peer to take an answer; an idle
    // keep-alive connection is closed after the same time.
    double request_timeout_s = 30.0;
    int max_connections = 1024;
    // A household or an office behind one address opens a few connections per person.
    int max_connections_per_address = 64;
    std::size_t max_header_bytes = 16 * 1024;
    // Requests waiting for a worker; past it a request is answered 503 "busy" at once.
    std::size_t max_queued_requests = 256;
    // The engine endpoints have threads of their own, one per engine, so that slow counts never
    // hold up logins and the rest of the API.
    int engine_threads = 2;
    std::size_t max_queued_engine_requests = 16;
    // Engine requests one address may have waiting or running at once (both players of a game
    // ask for the count at its end).
    int engine_requests_per_address = 4;
    // Load balancers whose connections begin with a PROXY protocol header (version 1 or 2)
    // naming the client: every limit per address applies to that client. Nobody else's header
    // is read (it is no HTTP, and such a request is malformed).
    TrustedProxies trusted_proxies;
    // TLS for every connection on the port when both are set (PEM files).
    std::string tls_certificate_file;
    std::string tls_private_key_file;
};

}  // namespace jorvo::server
