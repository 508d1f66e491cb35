/*
 * Builds a request handler that serves one shared body, whole or from an offset, with the Range
 * header alone deciding which.
 */
#include "platform/net/testsupport/ByteRangeRoute.h"

#include <string_view>
#include <utility>

namespace net::test {

LoopbackServer::Handler byteRangeRoute(const std::string& body, std::string contentType) {
    // The body is captured by reference, so each request sees its current bytes and size; the
    // content type is moved into the closure, which owns it.
    return [&body, contentType = std::move(contentType)](const LoopbackServer::Request& request,
                                                          LoopbackServer::Exchange& exchange) {
        const auto range = request.headers.value("Range");
        if (!range) {
            exchange.respond(200, {{"Content-Type", contentType}, {"Accept-Ranges", "bytes"}}, body);
            return;
        }
        // "bytes=N-": the only form the clients under test send.
        const uint64_t from = std::stoull(range->substr(6));
        const std::string size = std::to_string(body.size());
        // An empty body gets 416 even for "bytes=0-", so size() - 1 below cannot wrap. With 10
        // bytes, "bytes=4-" gives "bytes 4-9/10".
        if (from >= body.size()) {
            exchange.respond(416, {{"Content-Range", "bytes */" + size}}, "no");
            return;
        }
        exchange.respond(206,
                         {{"Content-Type", contentType},
                          {"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                                "/" + size}},
                         std::string_view(body).substr(from));
    };
}

} // namespace net::test
