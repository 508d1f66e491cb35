// Links the network library as the player does, without libcurl or libssl, and reports on standard output whether
// they are mapped into the process after what a start does with the network (a session made, nothing fetched) and
// after the first request to the address it is given:
//   mapped-at-start <0|1>
//   status <HTTP status or 0> error <error code or 0>[ <error description>]
//   mapped-after-request <0|1>
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpSession.h"

#include <cstdio>

namespace {

bool networkLibrariesMapped() {
    return fnd::SharedLibrary::isLoaded("libcurl") || fnd::SharedLibrary::isLoaded("libssl.so");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <address>\n", argv[0]);
        return 2;
    }
    const auto url = fnd::Url::parse(argv[1]);
    if (!url) {
        std::fprintf(stderr, "not an address: %s\n", argv[1]);
        return 2;
    }
    net::HttpSession session;
    std::printf("mapped-at-start %d\n", networkLibrariesMapped() ? 1 : 0);
    const net::HttpResponse response = session.fetchSynchronously(net::HttpRequest::get(*url));
    if (response.error) {
        std::printf("status %d error %d %s\n", response.statusCode, static_cast<int>(response.error->code()),
                    response.error->localizedDescription().c_str());
    } else {
        std::printf("status %d error 0\n", response.statusCode);
    }
    std::printf("mapped-after-request %d\n", networkLibrariesMapped() ? 1 : 0);
    return 0;
}
