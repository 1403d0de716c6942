/*
 * Puts one fixed set of transfer rules on a curl handle that the caller has already created;
 * setting the same options again afterwards would replace them.
 */
#include "net/https_only.h"

namespace jorvo::net {

void require_verified_https(CURL* handle, const std::string& ca_file) {
    // A handle exists only once the library is loaded.
    const CurlLibrary& lib = *curl_library();
    lib.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    lib.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    lib.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes curl require a certificate that names the requested host.
    lib.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) lib.easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    lib.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
}

}  // namespace jorvo::net
