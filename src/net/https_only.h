#pragma once
// The transfer settings of a download whose file the program runs or installs: https only,
// redirects included (at most five), the server's certificate and host name checked (against
// `ca_file` when one is given, else the system's store), and an HTTP error status a failure.

#include <string>

#include "net/curl_library.h"

namespace jorvo::net {

void require_verified_https(CURL* handle, const std::string& ca_file);

}  // namespace jorvo::net
