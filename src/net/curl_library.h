#pragma once
// libcurl, loaded when the first transfer wants it rather than with the program: it brings some
// thirty libraries (TLS, Kerberos, LDAP, SSH, IDN, ...) whose loading and relocation before main
// was a fifth of start-up, and the login window needs none of them.

#include <curl/curl.h>

#include <string>

namespace jorvo::net {

// The functions of libcurl the client calls.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library, loaded and globally set up on the first call (from any thread; callers that come
// while it loads wait for it) and kept for the process; nullptr when it cannot be loaded or lacks
// a function, with the reason in curl_library_error().
const CurlLibrary* curl_library();
std::string curl_library_error();

}  // namespace jorvo::net
