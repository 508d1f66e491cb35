/*
 * Drives a receiver over a loopback connection and compares what its delegate was told with what
 * the bytes should give. Most tests write hand-built messages into the raw end, which allows split
 * headers, false sizes and bad names; the last one puts a real sender there. Reports arrive on the
 * receiver thread, so the recording delegate guards its lists with a mutex. A test waits for the
 * last report it expects: bytes travel in order, so by then everything written before it has been
 * handled.
 */
#include "frameworks/nearbykit/LTPacketReciever.h"

#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTPacketRecieverDelegate.h"
#include "frameworks/nearbykit/LTPacketSender.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/StreamPair.h"
#include "platform/net/testsupport/SocketPairFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fnd::test::eventually;

// What the receiver reported, as lines, from its thread.
class RecordingRecieverDelegate : public LTPacketRecieverDelegate {
public:
    // The line holds type and payload size, so a 3000-byte packet of type 20 reads "packet 20
    // 3000". Line and copy are stored under one lock, so a test that has seen the line also finds
    // the packet.
    void didRecievePacket(const LTPacket& packet, LTPacketReciever&) override {
        std::lock_guard lock(mutex_);
        events_.push_back("packet " + std::to_string(packet.packetType) + " " +
                          std::to_string(packet.packetInformation.size()));
        packets_.push_back(packet);
    }
    void didFinishedDownloadingFileAtPath(const std::string& path) override { add("file " + path); }
    void willInitiateDownloadingFile() override { add("will download"); }
    void streamEndOccured() override { add("end"); }
    void didRecievedAcceptInfo(bool accepted) override { add(accepted ? "accepted" : "rejected"); }
    void didRecievedDisconnectInfo() override { add("disconnect"); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<LTPacket> packets() const {
        std::lock_guard lock(mutex_);
        return packets_;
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
    std::vector<LTPacket> packets_;
};

fnd::Data text(std::string_view s) {
    return fnd::Data(s.begin(), s.end());
}

// Builds the wire form: type, then announced size, four bytes each with the lowest first, then the
// payload. Type 20 with 3000 announced starts 14 00 00 00 b8 0b 00 00 in hex. The announced size
// is a parameter of its own so that a test can promise more bytes than it sends.
fnd::Data message(uint32_t type, const fnd::Data& payload, uint32_t announced) {
    fnd::Data bytes;
    for (uint32_t value : {type, announced}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

fnd::Data message(uint32_t type, const fnd::Data& payload) {
    return message(type, payload, static_cast<uint32_t>(payload.size()));
}

fnd::Data concat(fnd::Data first, const fnd::Data& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A receiver on one end of a loopback connection; the test writes raw bytes into the other end, as a phone would.
class RecieverWire {
public:
    explicit RecieverWire(const std::string& documents) {
        net::StreamPair streams = net::makePair(pair_.takeClient());
        reciever = std::make_unique<LTPacketReciever>(streams.input, "Pixel");
        reciever->setDelegate(delegate);
        reciever->setDocumentsFolder(documents);
        reciever->startRecievingData();
    }

    void write(const fnd::Data& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            pollfd ready{pair_.server(), POLLOUT, 0};
            ::poll(&ready, 1, 100);
            const ssize_t put = ::write(pair_.server(), bytes.data() + at, bytes.size() - at);
            if (put > 0) {
                at += static_cast<size_t>(put);
            }
        }
    }

    void closePeer() { pair_.closeServer(); }

    net::test::SocketPairFixture pair_;
    // Owned here because the receiver holds its delegate only weakly; without this reference
    // nothing would be recorded.
    std::shared_ptr<RecordingRecieverDelegate> delegate = std::make_shared<RecordingRecieverDelegate>();
    // Declared last and so destroyed first: its destructor waits for the receiver thread while the
    // socket pair and the delegate still exist.
    std::unique_ptr<LTPacketReciever> reciever;
};

class LTPacketRecieverTest : public ::testing::Test {
protected:
    fnd::test::TemporaryHome home_{"orvo-nearby-receive"};
    const std::string documents_ = home_.file("Documents");
};

TEST_F(LTPacketRecieverTest, OnlyTransportMessagesAreTakenUntilTheSessionIsAccepted) {
    RecieverWire wire(documents_);
    // Dropped without a report and without ending the stream, so the messages behind it still get
    // through.
    wire.write(message(20, text("too early")));
    wire.write(message(8, fnd::Data(32, 0xee)));
    wire.write(message(6, text("Accepted")));
    // Seeing the accept information proves that the packet of type 20 was handled while the
    // session was still closed; unlocking earlier could let it in.
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("accepted"); }));
    EXPECT_FALSE(wire.reciever->isSessionAccepted()) << "an accept information unlocks only the browsing side";

    wire.reciever->setSessionAccepted(true);
    // A message may arrive in any number of pieces, its numbers split too.
    fnd::Data payload(3000);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a lost or doubled byte
    // shows in the comparison.
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i * 13);
    }
    const fnd::Data bytes = message(20, payload);
    // The 3008 bytes are cut inside the type (after byte 1), inside the size (after byte 6), at
    // the end of the header (8) and after 2048 payload bytes (2056), which leaves 952 for the last
    // piece.
    for (auto [from, to] : {std::pair{0, 1}, {1, 6}, {6, 8}, {8, 2056}, {2056, 3008}}) {
        wire.write(fnd::Data(bytes.begin() + from, bytes.begin() + to));
    }
    // An empty payload must be reported from the header alone, since no payload byte will follow.
    wire.write(message(31, {}));
    wire.write(message(7, text("Disconnect")));
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("disconnect"); }));

    EXPECT_EQ(wire.delegate->events(),
              (std::vector<std::string>{"packet 8 32", "accepted", "packet 20 3000", "packet 31 0", "disconnect"}));
    EXPECT_EQ(wire.delegate->packets()[1].packetInformation, payload);
}

TEST_F(LTPacketRecieverTest, OnlyExactlyRejectedRefuses) {
    RecieverWire wire(documents_);
    // Case, a trailing space and an empty payload all matter: only the exact word refuses, so the
    // first five count as accepted.
    for (const char* answer : {"Accepted", "accepted", "", "Rejected ", "rejected", "Rejected"}) {
        wire.write(message(6, text(answer)));
    }
    ASSERT_TRUE(eventually([&] { return wire.delegate->events().size() == 6; }));
    EXPECT_EQ(wire.delegate->events(),
              (std::vector<std::string>{"accepted", "accepted", "accepted", "accepted", "accepted", "rejected"}));
}

TEST_F(LTPacketRecieverTest, TheBrowsingSideTakesWhatFollowsAnAcceptAtOnce) {
    RecieverWire wire(documents_);
    wire.reciever->setAcceptsOnAcceptInfo(true);
    wire.write(message(40, text("early")));
    wire.write(fnd::Data(message(6, text("Accepted"))));
    // Sent without waiting and without setSessionAccepted(), so it gets through only if the
    // receiver thread itself unlocked the session.
    wire.write(message(41, text("right behind")));
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("packet 41 12"); }));
    EXPECT_EQ(wire.delegate->events(), (std::vector<std::string>{"accepted", "packet 41 12"}));
    EXPECT_TRUE(wire.reciever->isSessionAccepted());
}

TEST_F(LTPacketRecieverTest, APeersFileLandsUnderItsLastNameWithoutReplacingAnything) {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(documents_));
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(documents_ + "/x.txt", std::string_view("mine")));
    RecieverWire wire(documents_);
    wire.reciever->setSessionAccepted(true);

    // Only x.txt is left of the name; that is taken, so the file becomes "x 2.txt" and the one
    // already there keeps its text.
    wire.write(message(4, text("../x.txt")));
    wire.write(message(5, text("hello")));
    wire.write(message(4, text("/etc/notes")));
    wire.write(message(5, fnd::Data(5000, 'n')));
    const std::string asset = home_.file("asset.m4a");
    wire.reciever->setFileDownloadPath(asset);
    wire.write(message(5, text("owner's choice")));
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("file " + asset); }));

    EXPECT_EQ(wire.delegate->events(),
              (std::vector<std::string>{"will download", "file " + documents_ + "/x 2.txt", "will download",
                                        "file " + documents_ + "/notes", "will download", "file " + asset}));
    EXPECT_EQ(*fnd::FileSystem::readText(documents_ + "/x.txt"), "mine");
    EXPECT_EQ(*fnd::FileSystem::readText(documents_ + "/x 2.txt"), "hello");
    EXPECT_EQ(fnd::FileSystem::read(documents_ + "/notes")->size(), 5000u);
    EXPECT_EQ(*fnd::FileSystem::readText(asset), "owner's choice");
}

TEST_F(LTPacketRecieverTest, AHalfReceivedFileIsDeletedWhenTheStreamEnds) {
    RecieverWire wire(documents_);
    wire.reciever->setSessionAccepted(true);
    wire.write(message(4, text("big.bin")));
    // Announces 10000 bytes and sends 3000, which leaves the receiver waiting in the middle of the
    // file.
    wire.write(message(5, fnd::Data(3000, 'b'), 10000));
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("will download"); }));
    wire.closePeer();
    ASSERT_TRUE(eventually([&] { return wire.delegate->has("end"); }));
    // Cannot race with the deletion, which comes before the end is reported.
    EXPECT_FALSE(fnd::FileSystem::exists(documents_ + "/big.bin"));
    EXPECT_EQ(wire.delegate->events(), (std::vector<std::string>{"will download", "end"}));
}

// Whatever a hostile peer sends, the connection ends before we buffer or write what it asks for.
TEST_F(LTPacketRecieverTest, HostileMessagesEndTheStream) {
    struct Case {
        const char* what;
        bool accepted;
        fnd::Data bytes;
    };
    // Sizes that break a limit are announced, never sent: 1048577 is one byte above 1 MiB and
    // 1073741825 one above 1 GiB. The receiver therefore has to refuse on the header alone,
    // without waiting for the payload.
    const Case cases[] = {
        {"a 4 GiB payload", true, message(20, text("x"), 0xffffffffu)},
        {"a payload just over 1 MiB", true, message(20, {}, (1u << 20) + 1)},
        {"a file name before acceptance", false, message(4, text("x"))},
        {"file data before acceptance", false, message(5, text("x"))},
        {"a file over 1 GiB", true, concat(message(4, text("huge")), message(5, {}, (1u << 30) + 1))},
        {"file data with no name", true, message(5, text("x"))},
        {"the name /", true, message(4, text("/"))},
        {"the name ..", true, message(4, text("a/.."))},
        {"a name with a NUL", true, message(4, fnd::Data{'a', 0, 'b'})},
        {"an empty name", true, message(4, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecieverWire wire(documents_);
        wire.reciever->setSessionAccepted(c.accepted);
        wire.write(c.bytes);
        ASSERT_TRUE(eventually([&] { return wire.delegate->has("end"); }));
        // The end is the only report: no packet, and no "will download" even where a valid file
        // name went ahead.
        EXPECT_EQ(wire.delegate->events(), (std::vector<std::string>{"end"}));
        EXPECT_FALSE(fnd::FileSystem::exists(documents_ + "/huge"));
    }
}

// The two halves together: what a sender writes, a receiver reads back unchanged and in order.
TEST_F(LTPacketRecieverTest, WhatASenderWritesAReceiverReadsBack) {
    const std::string source = home_.file("mix.wav");
    fnd::Data contents(100000);
    for (size_t i = 0; i < contents.size(); ++i) {
        // The shifted part changes every 512 bytes and stays below 256 over the whole length, so
        // no two blocks are alike and swapped pieces would show.
        contents[i] = static_cast<uint8_t>(i ^ (i >> 9));
    }
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(source, contents));

    net::test::SocketPairFixture pair;
    net::StreamPair near = net::makePair(pair.takeClient());
    net::StreamPair far = net::makePair(pair.takeServer());
    LTPacketSender sender(near.output, "Pixel");
    LTPacketReciever reciever(far.input, "Studio");
    auto delegate = std::make_shared<RecordingRecieverDelegate>();
    reciever.setDelegate(delegate);
    reciever.setDocumentsFolder(documents_);
    reciever.setSessionAccepted(true);
    reciever.startRecievingData();

    const std::string assetPath = home_.file("asset.wav");
    // Set before anything is sent; the named file in between leaves it alone, and the asset at the
    // end uses it up.
    reciever.setFileDownloadPath(assetPath);

    sender.sendPacket({15, text("{\"a\":1}")});
    ASSERT_TRUE(sender.sendFileAtPath(source));
    // Only the low 32 bits of the type go on the wire, so 0x100000010 arrives as 16.
    sender.sendPacket({0x100000010, text("after")});
    ASSERT_TRUE(sender.sendURLAsset(source));
    ASSERT_TRUE(eventually([&] { return delegate->has("file " + assetPath); }));
    EXPECT_EQ(delegate->events(),
              (std::vector<std::string>{"packet 15 7", "will download", "file " + documents_ + "/mix.wav",
                                        "packet 16 5", "will download", "file " + assetPath}));
    EXPECT_EQ(*fnd::FileSystem::read(documents_ + "/mix.wav"), contents);
    EXPECT_EQ(*fnd::FileSystem::read(assetPath), contents);
}

} // namespace
