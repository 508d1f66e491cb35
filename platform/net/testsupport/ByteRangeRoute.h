#pragma once

#include "platform/net/testsupport/LoopbackServer.h"

#include <string>

namespace net::test {

// Serves `body` (which must outlive the server's threads) as a file a client may resume: a request without a range
// gets all of it with 200 and "Accept-Ranges: bytes"; "Range: bytes=N-" gets the rest from byte N with 206 and its
// Content-Range; a start at or past the end gets 416. Every answer but the 416 names `contentType`.
LoopbackServer::Handler byteRangeRoute(const std::string& body, std::string contentType);

} // namespace net::test
