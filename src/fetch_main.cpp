// jorvo_fetch: makes one transfer for the client and writes the answer to its standard output
// (net/fetch_wire.h). The client makes its start-up transfers through it (the server's settings,
// the version record, the upload of the last run's logs), so that curl and the TLS stack are
// loaded and set up in this short-lived process rather than kept in the client.

#include <cstdio>
#include <string>
#include <vector>

#include "net/fetch_wire.h"

int main(int argc, char** argv) {
    return jorvo::net::run_fetch_helper(std::vector<std::string>(argv + 1, argv + argc), stdin);
}
