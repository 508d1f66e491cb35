/*
 * Exercises the cancellation token against a real exchange with a loopback server, and the rule
 * that decides whether a load's answer still counts. The first test holds a request open, cancels
 * it through the token and waits for the completion by pumping the main queue. The second needs no
 * server: it compares load objects directly.
 */
#include "app/radio/OVRequest.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/net/HttpTask.h"
#include "platform/net/UrlError.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;

TEST(OVRequestTest, CancellingMarksTheTokenAndEndsItsRequest) {
    // Outlives the server, whose thread may still be looking at it.
    std::atomic<bool> release{false};
    radio::test::RadioServiceFixture service;
    // The handler keeps the exchange open until `release` is set, so the request is still
    // unanswered when the token cancels it.
    service.catalogueServer().route("/Pillow/held",
                                    [&release](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        exchange.waitUntil(release);
                                        exchange.respond(200, {}, "{}");
                                    });
    bool done = false;
    std::optional<fnd::Error> error;
    auto handle = RadiolineRequests::general("held", RadiolineObjectClass::of<Collections>())
                      .performRequest([&](std::shared_ptr<RadiolineObject>, std::optional<fnd::Error> e) {
                          done = true;
                          error = std::move(e);
                      });
    OVRequest token(handle);
    EXPECT_FALSE(token.isCancelled());
    EXPECT_EQ(token.dataRequest(), handle);

    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    // Cancelling still runs the completion, with an error; it arrives through the main queue, so
    // the test must pump.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return done; }));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), net::kUrlErrorCancelled);
    // Lets the held handler go on and finish its exchange.
    release = true;

    OVRequest empty(nullptr);
    empty.cancel();
    EXPECT_TRUE(empty.isCancelled());
}

TEST(OVRadioRequestTest, AnAnswerIsCurrentForNoPendingLoadOrTheSameUncancelledOne) {
    auto load = std::make_shared<OVRadioRequest>();
    EXPECT_FALSE(load->identifier.has_value());
    EXPECT_EQ(load->request, nullptr);
    auto other = std::make_shared<OVRadioRequest>();

    // With nothing pending, an answer counts whatever load it belongs to, even none.
    EXPECT_TRUE(OVRadioRequest::isCurrent(load, nullptr));
    EXPECT_TRUE(OVRadioRequest::isCurrent(nullptr, nullptr));
    EXPECT_TRUE(OVRadioRequest::isCurrent(load, load));
    EXPECT_FALSE(OVRadioRequest::isCurrent(load, other));
    EXPECT_FALSE(OVRadioRequest::isCurrent(nullptr, other));

    // An uncancelled request leaves the load current; cancelling it makes the same load stale,
    // although the pointers still match.
    load->request = std::make_shared<OVRequest>(nullptr);
    EXPECT_TRUE(OVRadioRequest::isCurrent(load, load));
    load->request->cancel();
    EXPECT_FALSE(OVRadioRequest::isCurrent(load, load));
}

} // namespace
