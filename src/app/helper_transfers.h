#pragma once
// The client's transfers before login made through the fetch helper (jorvo_fetch), a process of
// its own: curl and the TLS stack that a transfer loads and sets up end with that process
// instead of staying in the client while the login window is open (net/fetch_wire.h). Those
// transfers are few: the server's settings, the version record, the upload of the last run's
// logs, the active tournaments the login window names.

#include <filesystem>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/update_fetch.h"

namespace jorvo {

// update::fetch_text in the helper: the same answer, failures and limits, with the deadline
// enforced here as well (a helper that does not answer in time is killed). When the helper
// cannot be started the fetch is made in this process.
update::FetchResult fetch_text_in_helper(const std::filesystem::path& helper,
                                         const std::string& url,
                                         const update::FetchOptions& options);

// A delegate for net::http_request that makes each request in the helper (in this process when
// the helper cannot be started). `early` is sent at once on a thread of its own; the first
// request equal to it takes that answer.
net::HttpRequestDelegate helper_delegate(const std::filesystem::path& helper,
                                         std::optional<net::HttpRequest> early = std::nullopt);

// The program's set-up: helper_delegate becomes net::http_request's delegate until login.
void delegate_transfers_to_helper(const std::filesystem::path& helper,
                                  std::optional<net::HttpRequest> early);
// At login, when the client's own connection loads curl anyway, requests are made in this
// process again. Does nothing unless the delegation above is in place.
void end_helper_transfers();

}  // namespace jorvo
