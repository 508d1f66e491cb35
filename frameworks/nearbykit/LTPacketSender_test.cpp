#include "frameworks/nearbykit/LTPacketSender.h"

#include "frameworks/nearbykit/LTPacketSenderDelegate.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/StreamPair.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using fnd::test::eventually;

// Reports from any thread, as lines.
class RecordingSenderDelegate : public LTPacketSenderDelegate {
public:
    void didDropConsiderableAmountOfPackets(LTPacketSender&) override { add("dropped"); }
    void didQueuePackets(LTPacketSender&) override { add("queued"); }
    void streamEndOccured() override { add("end"); }
    void didFinishedSendingPacket(int64_t type) override { add("packet " + std::to_string(type)); }
    void didFinishedSendingFile() override { add("file"); }
    void didFinishedSendingDiconnectInfo() override { add("disconnect"); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(const std::string& event) const {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

fnd::Data patterned(size_t size, uint8_t seed = 0) {
    fnd::Data bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    }
    return bytes;
}

fnd::Data text(std::string_view s) {
    return fnd::Data(s.begin(), s.end());
}

// A sender on one end of a loopback connection; the test reads the other end's raw bytes.
class SenderWire {
public:
    explicit SenderWire(bool drop = false, bool monitor = false) {
        // Fixed small buffers: the kernel then never grows them, so a peer that stops reading stalls the sender for
        // good, and a few megabytes are enough to fill them.
        const int size = 64 * 1024;
        ::setsockopt(pair_.client(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(pair_.server(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        senderFd_ = pair_.takeClient();
        net::StreamPair streams = net::makePair(senderFd_);
        sender = std::make_unique<LTPacketSender>(streams.output, "Pixel");
        sender->setShouldDropDelayedMessages(drop);
        sender->setShouldMonitorNetwork(monitor);
        sender->setDelegate(delegate);
    }

    // Exactly `count` bytes from the peer's end; fewer only when it ended first or a broken sender stalled.
    fnd::Data read(size_t count) {
        fnd::Data bytes;
        bytes.reserve(count);
        uint8_t buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pair_.server(), POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const ssize_t got = ::read(pair_.server(), buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got == 0) {
                break;
            }
            if (got > 0) {
                bytes.insert(bytes.end(), buffer, buffer + got);
            }
        }
        return bytes;
    }

    // Whether the peer's end reached its end (after whatever was still in flight).
    bool readsToEnd() {
        uint8_t buffer[65536];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{pair_.server(), POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0 && ::read(pair_.server(), buffer, sizeof buffer) == 0) {
                return true;
            }
        }
        return false;
    }

    bool senderHasRoom() const {
        pollfd ready{senderFd_, POLLOUT, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    // The sender's socket has no room and stays so until the peer reads: nothing it sent is still unacknowledged,
    // so the peer's window is shut and no late acknowledgement can free room between the test's polls.
    bool senderIsStalled() const {
        tcp_info info{};
        socklen_t length = sizeof info;
        return !senderHasRoom() && ::getsockopt(senderFd_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
               info.tcpi_unacked == 0 && !senderHasRoom();
    }

    net::test::SocketPairFixture pair_;
    int senderFd_ = -1;
    std::shared_ptr<RecordingSenderDelegate> delegate = std::make_shared<RecordingSenderDelegate>();
    std::unique_ptr<LTPacketSender> sender;
};

fnd::Data header(uint32_t type, uint32_t size) {
    fnd::Data bytes;
    for (uint32_t value : {type, size}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    return bytes;
}

fnd::Data concat(std::initializer_list<fnd::Data> parts) {
    fnd::Data all;
    for (const fnd::Data& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(LTPacketSenderTest, APacketTravelsAsLittleEndianTypeAndSizeThenPiecesOf2048) {
    SenderWire wire;
    const fnd::Data payload = patterned(3000);
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> steps;
    wire.sender->sendPacket(
        {20, payload}, [&](uint64_t step, uint64_t soFar, uint64_t total) { steps.emplace_back(step, soFar, total); });

    const fnd::Data bytes = wire.read(8 + 3000);
    EXPECT_EQ(fnd::Data(bytes.begin(), bytes.begin() + 8), (fnd::Data{20, 0, 0, 0, 184, 11, 0, 0}));
    EXPECT_EQ(fnd::Data(bytes.begin() + 8, bytes.end()), payload);
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("packet 20"); }));
    EXPECT_EQ(steps, (std::vector<std::tuple<uint64_t, uint64_t, uint64_t>>{{2048, 2048, 3000}, {952, 3000, 3000}}));
}

TEST(LTPacketSenderTest, TransportMessagesHaveTheirOwnShapesAndReports) {
    SenderWire wire;
    struct Case {
        LTPacket packet;
        fnd::Data wire;
    };
    const Case cases[] = {
        // The context information goes out raw: eleven bytes, no header.
        {{3, text("1.5-Studio\n")}, text("1.5-Studio\n")},
        // Only the low 32 bits of a type travel.
        {{0x700000015, text("ab")}, concat({header(21, 2), text("ab")})},
        // An empty payload completes with its header.
        {{30, {}}, header(30, 0)},
        {{6, text("Accepted")}, concat({header(6, 8), text("Accepted")})},
        {{7, text("Disconnect")}, concat({header(7, 10), text("Disconnect")})},
        {{31, text("z")}, concat({header(31, 1), text("z")})},
    };
    fnd::Data expected;
    for (const Case& c : cases) {
        wire.sender->sendPacket(c.packet);
        expected.insert(expected.end(), c.wire.begin(), c.wire.end());
    }
    EXPECT_EQ(wire.read(expected.size()), expected);
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("packet 31"); }));
    // Each completion reports its own message, nothing for the context or the accept information; the disconnect
    // information's comes on the sender thread, the others through the main queue.
    std::vector<std::string> events = wire.delegate->events();
    EXPECT_EQ(std::erase(events, "disconnect"), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"packet 30064771093", "packet 30", "packet 31"}));
}

TEST(LTPacketSenderTest, AFileFollowsItsNameAndAPacketSentAfterItWaitsItsTurn) {
    fnd::test::TemporaryHome home("orvo-nearby-send");
    const std::string path = home.file("report.pdf");
    const fnd::Data contents = patterned(5000, 3);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()), contents.size());

    SenderWire wire;
    EXPECT_FALSE(wire.sender->sendFileAtPath(home.file("missing.pdf")));
    EXPECT_FALSE(wire.sender->sendFileAtPath(home.path())) << "a folder is no file";
    ASSERT_TRUE(wire.sender->sendFileAtPath(path));
    wire.sender->sendPacket({40, text("x")});

    const fnd::Data expected =
        concat({header(4, 10), text("report.pdf"), header(5, 5000), contents, header(40, 1), text("x")});
    EXPECT_EQ(wire.read(expected.size()), expected);
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("packet 40"); }));
    EXPECT_EQ(wire.delegate->events(), (std::vector<std::string>{"file", "packet 40"}));
}

// A message handed over while a whole message still waits is delayed: discarded and reported with drop on,
// queued and reported with only monitoring on.
TEST(LTPacketSenderTest, DelayedMessagesAreDroppedOrCountedAsConfigured) {
    struct Case {
        bool drop;
        bool monitor;
        bool secondArrives;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {true, false, false, {"dropped"}},
        {false, true, true, {"queued"}},
        {true, true, false, {"dropped", "queued"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.drop << " monitor " << c.monitor);
        SenderWire wire(c.drop, c.monitor);
        // Far larger than the buffers, so it is still being written while the next two arrive.
        const size_t large = size_t{4} << 20;
        std::atomic<bool> started{false};
        wire.sender->sendPacket({50, fnd::Data(large, 0x5a)}, [&](uint64_t, uint64_t, uint64_t) { started = true; });
        ASSERT_TRUE(eventually([&] { return started.load(); }));
        wire.sender->sendPacket({51, text("first")});
        wire.sender->sendPacket({52, text("second")});
        ASSERT_TRUE(eventually([&] {
            std::vector<std::string> reports;
            for (const std::string& event : wire.delegate->events()) {
                if (event == "dropped" || event == "queued") {
                    reports.push_back(event);
                }
            }
            return reports == c.reports;
        }));

        EXPECT_EQ(wire.read(8 + large).size(), 8 + large);
        fnd::Data expected = concat({header(51, 5), text("first")});
        if (c.secondArrives) {
            expected = concat({expected, header(52, 6), text("second")});
        }
        EXPECT_EQ(wire.read(expected.size()), expected);
        // Whatever was discarded would come before a message sent once the queue is empty.
        wire.sender->sendPacket({53, text("marker")});
        expected = concat({header(53, 6), text("marker")});
        EXPECT_EQ(wire.read(expected.size()), expected);
    }
}

// Runs the sender thread's loop through two passes, so that a timer due now has fired.
void settle(fnd::RunLoop& loop) {
    std::atomic<bool> done{false};
    loop.perform([&] { loop.perform([&] { done = true; }); });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
}

// A peer that stops reading is given up after six polls in a row without room; a poll with room starts again.
TEST(LTPacketSenderTest, OnlySixStalledPollsInARowEndTheStream) {
    fnd::ScopedManualClock clock;
    SenderWire wire;
    const size_t large = size_t{4} << 20;
    std::atomic<fnd::RunLoop*> loop{nullptr};
    auto sendLarge = [&] {
        wire.sender->sendPacket({60, fnd::Data(large, 1)},
                                [&](uint64_t, uint64_t, uint64_t) { loop = &fnd::RunLoop::current(); });
    };
    sendLarge();
    ASSERT_TRUE(eventually([&] { return loop.load() != nullptr && wire.senderIsStalled(); }));
    auto poll = [&] {
        clock->advance(LTPacketSender::kPollInterval);
        settle(*loop.load());
    };

    for (int i = 0; i < 5; ++i) {
        poll();
    }
    EXPECT_EQ(wire.read(8 + large).size(), 8 + large) << "the peer drains everything";
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("packet 60"); }));
    ASSERT_TRUE(eventually([&] { return wire.senderHasRoom(); }));
    poll(); // finds room
    sendLarge();
    ASSERT_TRUE(eventually([&] { return wire.senderIsStalled(); }));
    for (int i = 0; i < 5; ++i) {
        poll();
    }
    EXPECT_FALSE(wire.delegate->has("end"));
    // The sixth ends the sender's thread: nothing more to settle there.
    clock->advance(LTPacketSender::kPollInterval);
    EXPECT_TRUE(eventually([&] { return wire.delegate->has("end"); }));
    EXPECT_TRUE(wire.readsToEnd()) << "the stalled stream is closed";
}

TEST(LTPacketSenderTest, StoppingDiscardsTheQueueClosesTheStreamAndReportsNothing) {
    SenderWire wire;
    std::atomic<bool> started{false};
    wire.sender->sendPacket({70, fnd::Data(size_t{4} << 20, 2)}, [&](uint64_t, uint64_t, uint64_t) { started = true; });
    wire.sender->sendPacket({71, text("never")});
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    wire.sender->stopStreaming();
    wire.sender->sendPacket({72, text("after")});
    EXPECT_TRUE(wire.readsToEnd());
    wire.sender.reset();
    fnd::RunLoop::main().runOnce();
    EXPECT_TRUE(wire.delegate->events().empty());
}

} // namespace
