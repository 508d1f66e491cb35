#pragma once

#include "frameworks/nearbykit/LTPacket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {
class OutputStream;
}

class LTPacketSenderDelegate;

// Writes messages to a connection's output stream on a thread of its own with its own run loop: each message is
// [u32 LE type][u32 LE size][payload], the payload in pieces of at most 2048 bytes, one piece per has-space event,
// so a long file never holds up the loop. The context information (type 3) goes out raw, without type or size.
//
// Messages keep their own type, progress block and place in the queue: a file's data follows its name directly,
// and each completion is reported for the message that completed. With drop or monitoring on, a message handed
// over while a whole message (three components) still waits counts as delayed, and with drop on it is discarded.
// A stream that finds no space at six polls in a row (10 s apart) is given up.
//
// Public calls come from one owner thread (normally the main thread). The sender takes the stream over: it is
// scheduled, written, closed and released on the sender thread. Destruction stops the sender and waits for its
// thread.
class LTPacketSender {
public:
    // Bytes written in this step, payload bytes written so far, payload size. Called on the sender thread.
    using ProgressBlock = std::function<void(uint64_t stepBytes, uint64_t bytesSoFar, uint64_t totalBytes)>;

    static constexpr double kQualityOfServiceInterval = 1.0;
    static constexpr double kPollInterval = 10.0;
    static constexpr int kStalledPollLimit = 6;

    // Nothing runs until the first message is handed over.
    LTPacketSender(std::shared_ptr<net::OutputStream> stream, std::string recieverDevice);
    ~LTPacketSender();
    LTPacketSender(const LTPacketSender&) = delete;
    LTPacketSender& operator=(const LTPacketSender&) = delete;

    void setDelegate(std::weak_ptr<LTPacketSenderDelegate> delegate);
    // Set these before the first message.
    void setShouldDropDelayedMessages(bool value);
    bool shouldDropDelayedMessages() const;
    void setShouldMonitorNetwork(bool value);
    bool shouldMonitorNetwork() const;
    // Peer ID of the device at the other end.
    const std::string& recieverDevice() const;

    // Only the low 32 bits of the type travel. The payload must be shorter than 4 GiB.
    void sendPacket(const LTPacket& packet, ProgressBlock progress = {});
    // The file's last path component (type 4), then its bytes (type 5) right behind it. False, with nothing sent,
    // when the file cannot be opened for reading, is not a regular file or is 4 GiB or larger.
    bool sendFileAtPath(const std::string& path, ProgressBlock progress = {});
    // Only the bytes (type 5); the receiver writes them where its owner said. False as for sendFileAtPath.
    bool sendURLAsset(const std::string& path, ProgressBlock progress = {});
    // Discards what is queued and closes the stream; nothing is reported after this. Not restarted afterwards.
    void stopStreaming();

    struct State;

private:
    void handOver(std::function<void(State&)> step);

    std::shared_ptr<State> state_;
};
