#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <string>

// A phone that speaks only bytes, for what a well-behaved phone never sends: a plain non-blocking TCP connection to
// 127.0.0.1 that writes whatever the test gives it and reads whatever comes back.
class LTRawPhone {
public:
    LTRawPhone();
    ~LTRawPhone();
    LTRawPhone(const LTRawPhone&) = delete;
    LTRawPhone& operator=(const LTRawPhone&) = delete;

    bool connect(uint16_t port);
    // Writes everything, waiting for room as needed (bounded); false when the connection failed.
    bool write(const fnd::Data& bytes);
    bool write(const std::string& text);
    // A message as the framework frames it: [u32 LE type][u32 LE size][payload].
    bool writeMessage(uint32_t type, const fnd::Data& payload);
    // A header that announces `size` bytes, without them.
    bool writeHeader(uint32_t type, uint32_t size);
    // Whether everything written has reached the other side's socket (acknowledged), read there or not.
    bool isDelivered() const;
    // Takes what has arrived so far (run loop passes until some arrives or `seconds` pass).
    fnd::Data read(double seconds = 0);
    // Whether the other side closed the connection; reads (and keeps) what is still on the way.
    bool isClosedByPeer();
    // Runs the main run loop until the other side closed (bounded by `seconds` of wall time).
    bool waitForClose(double seconds = 20);
    // Everything received so far.
    const fnd::Data& received() const { return received_; }
    // Stops reading, so the other side's writes back up.
    void stopReading() { reading_ = false; }
    void close();

private:
    void drain();

    int fd_ = -1;
    bool closedByPeer_ = false;
    bool reading_ = true;
    fnd::Data received_;
};
