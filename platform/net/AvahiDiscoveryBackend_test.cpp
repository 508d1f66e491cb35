/*
 * Runs the Avahi backend end to end, through NetService and NetServiceBrowser, against a private
 * daemon that the fixture starts anew for its tests. A test makes one or more clients, and the
 * client made last becomes the shared backend, so publishing and finding go through different
 * ones. Results reach a recorder as lines of text. A test waits until something is recorded, then
 * takes the lines and compares them, which leaves the recorder empty for the next step.
 */
#include "platform/net/AvahiDiscoveryBackend.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/NetService.h"
#include "platform/net/NetServiceBrowser.h"
#include "platform/net/StreamPair.h"
#include "platform/net/testsupport/DiscoveryRecorder.h"
#include "platform/net/testsupport/PrivateAvahiDaemon.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

using Lines = std::vector<std::string>;
// Must stay equal to the suite and test name of the helper test below, because the fixture hands
// it to the daemon wrapper. The DISABLED_ prefix keeps googletest from running the helper in an
// ordinary run.
constexpr const char* kHelper = "PrivateAvahiDaemonChild.DISABLED_Run";
constexpr const char* kType = "_orvotest._tcp";

// The private daemon's process: the test program started again, turning into avahi-daemon in its own namespaces.
TEST(PrivateAvahiDaemonChild, DISABLED_Run) {
    // The failure is reported only if the call returns; what it returned becomes the message.
    FAIL() << test::PrivateAvahiDaemon::runDaemonInNamespace();
}

// A TCP listener on the host's loopback, standing for the service that is advertised.
class LoopbackListener {
public:
    // The port is left at 0 for bind, so the kernel picks a free one and parallel runs do not
    // clash. EXPECT is used since googletest's ASSERT macros cannot return from a constructor.
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        // Overwrites address with the bound one, which is where the chosen port comes from.
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { close(fd_); }
    int port() const { return port_; }
    // The listener is non-blocking, so with no connection pending this returns false at once and
    // can be polled repeatedly.
    bool acceptedOne() {
        const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            return false;
        }
        close(peer);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AvahiDiscoveryBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::PrivateAvahiDaemon::unavailableReason();
        if (!reason.empty()) {
            GTEST_SKIP() << "the private avahi-daemon cannot run here: " << reason;
        }
        ASSERT_TRUE(daemon_.start());
        // Keeps the backend that was shared before, so that TearDown can put it back.
        previous_ = DiscoveryBackend::setShared(nullptr);
    }
    void TearDown() override { DiscoveryBackend::setShared(previous_); }

    // A client of the daemon, as another program would have; services and browsers take the one set last.
    std::shared_ptr<AvahiDiscoveryBackend> client() {
        auto backend = std::make_shared<AvahiDiscoveryBackend>();
        EXPECT_TRUE(fnd::test::eventually([&] { return backend->isRunning(); }));
        DiscoveryBackend::setShared(backend);
        return backend;
    }

    // Returns after the first recorded line, whether that is a success or a failure; the caller
    // checks which. The recorder must outlive the service, which is given a plain pointer to it.
    std::unique_ptr<NetService> publish(const std::string& name, int port, test::DiscoveryRecorder& recorder) {
        auto service = std::make_unique<NetService>("local", kType, name, port);
        service->setDelegate(&recorder);
        service->publish();
        EXPECT_TRUE(fnd::test::eventually([&] { return !recorder.lines().empty(); }));
        return service;
    }

    test::PrivateAvahiDaemon daemon_{kHelper};
    std::shared_ptr<DiscoveryBackend> previous_;
};

TEST_F(AvahiDiscoveryBackendTest, APublishedServiceIsBrowsedAndResolvedByAnotherClientToTheLoopbackListener) {
    LoopbackListener listener;
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the c of
    // "che" would be read as part of \xBC. The dots check that a name is not cut up like a domain
    // name.
    const std::string name = "1.5-sup-K\xC3\xBC"
                             "che-studio.orvo"; // outside ASCII
    auto publisher = client();
    test::DiscoveryRecorder published;
    auto service = publish(name, listener.port(), published);
    EXPECT_EQ(published.take(), (Lines{"published " + name}));

    auto finder = client();
    test::DiscoveryRecorder found;
    NetServiceBrowser browser;
    browser.setDelegate(&found);
    browser.searchForServices(kType, "local");
    ASSERT_TRUE(fnd::test::eventually([&] { return found.found().size() == 1; }));
    EXPECT_EQ(found.take(), (Lines{"searching", "found " + name}));

    // found() still holds the service after take() has emptied the lines. The same recorder
    // becomes the service's delegate, so resolving and browsing report into one list.
    const std::shared_ptr<NetService> remote = found.found().at(0);
    remote->setDelegate(&found);
    remote->resolve(5.0);
    ASSERT_TRUE(fnd::test::eventually([&] { return !found.lines().empty(); }));
    EXPECT_EQ(found.take(), (Lines{"resolved " + name + " at 127.0.0.1 port " + std::to_string(listener.port())}));

    std::shared_ptr<InputStream> input;
    std::shared_ptr<OutputStream> output;
    ASSERT_TRUE(remote->openStreams(input, output));
    EXPECT_TRUE(input && output);
    // An accepted connection shows that the resolved address and port really lead to the
    // advertised listener.
    EXPECT_TRUE(fnd::test::eventually([&] { return listener.acceptedOne(); }));

    service->stop();
    ASSERT_TRUE(fnd::test::eventually([&] { return !found.lines().empty(); }));
    EXPECT_EQ(found.take(), (Lines{"removed " + name}));
}

TEST_F(AvahiDiscoveryBackendTest, AServiceNobodyPublishedDoesNotResolveBeforeItsTimeOut) {
    auto finder = client();
    test::DiscoveryRecorder recorder;
    NetService nobody("local", kType, "Nobody");
    nobody.setDelegate(&recorder);
    // The 3 seconds must stay below the default patience of eventually, or the wait would give up
    // before the failure is recorded.
    nobody.resolve(3.0);
    ASSERT_TRUE(fnd::test::eventually([&] { return !recorder.lines().empty(); }));
    EXPECT_EQ(recorder.take(), (Lines{"not resolved -72007"}));
}

TEST_F(AvahiDiscoveryBackendTest, TheSecondPublisherOfANameIsToldItsAlternative) {
    auto first = client();
    test::DiscoveryRecorder a;
    // publish waits for its result, so the first client already holds the name when the second
    // asks for it.
    auto desk = publish("Desk", 4000, a);
    auto second = client();
    test::DiscoveryRecorder b;
    auto other = publish("Desk", 4001, b);
    EXPECT_EQ(a.take(), (Lines{"published Desk"}));
    EXPECT_EQ(b.take(), (Lines{"published Desk #2"}));
    // The service object itself takes the new name, in addition to the delegate being told.
    EXPECT_EQ(other->name(), "Desk #2");
}

TEST_F(AvahiDiscoveryBackendTest, APublicationComesBackByItselfWhenTheDaemonReturns) {
    // Starts capturing before any client exists; the clear() below then drops what was logged
    // before the outage.
    fnd::LogCapture log;
    auto publisher = client();
    test::DiscoveryRecorder published;
    auto service = publish("Studio", 4242, published);
    EXPECT_EQ(published.take(), (Lines{"published Studio"}));
    // A browser of another client that lives through the outage.
    auto watcher = client();
    test::DiscoveryRecorder watched;
    NetServiceBrowser watching;
    watching.setDelegate(&watched);
    watching.searchForServices(kType, "local");
    ASSERT_TRUE(fnd::test::eventually([&] { return watched.found().size() == 1; }));
    // Drops the lines of the first discovery, so that the check at the end sees only what the
    // outage caused.
    watched.take();

    log.clear();
    ASSERT_TRUE(daemon_.stopDaemon());
    // The loss must be noticed before the daemon is started again; otherwise the next wait could
    // pass on the publisher's old running state.
    ASSERT_TRUE(fnd::test::eventually([&] { return !publisher->isRunning(); }));
    ASSERT_TRUE(daemon_.startDaemon());
    ASSERT_TRUE(fnd::test::eventually([&] { return publisher->isRunning() && watcher->isRunning(); }));

    // A client that came after the outage sees the service again.
    auto finder = client();
    test::DiscoveryRecorder found;
    NetServiceBrowser browser;
    browser.setDelegate(&found);
    browser.searchForServices(kType, "local");
    ASSERT_TRUE(fnd::test::eventually([&] { return found.found().size() == 1; }));
    // Looks for one line instead of comparing the whole list, which also holds the line for the
    // start of the search.
    EXPECT_TRUE(contains(found.take(), "found Studio"));
    EXPECT_TRUE(published.lines().empty()) << "the same name came back: nothing to tell";
    int outageLines = 0;
    for (const auto& entry : log.entries()) {
        outageLines += entry.message.find("waits for avahi-daemon") != std::string::npos ? 1 : 0;
    }
    // The publisher and the watcher lived through the outage, giving two lines; the finder was
    // made after it and adds none.
    EXPECT_EQ(outageLines, 2) << "one line from each client that lost the daemon";
    // The condition is never true, so this simply waits one second longer than the browser's
    // restart grace. A removal held back for that time would have been recorded by then.
    fnd::test::eventually([] { return false; }, NetServiceBrowser::kRestartGrace + 1);
    EXPECT_TRUE(watched.lines().empty()) << "the service that came back was neither lost nor found again";
}

} // namespace
} // namespace net
