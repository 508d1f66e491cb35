#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/net/StreamEvent.h"
#include "platform/net/StreamStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class SocketDescriptor;

// The state and run-loop wiring of one direction of a stream pair; InputStream and OutputStream are its faces.
// Readiness is offered only while the owner wants it: after a has-bytes or has-space event nothing more is offered
// until the next read or write, so a level-triggered poll never spins on bytes or room that the owner leaves alone.
class StreamCore : public std::enable_shared_from_this<StreamCore> {
public:
    enum class Direction { Input, Output };
    using EventHandler = std::function<void(StreamEvent)>;

    StreamCore(std::shared_ptr<SocketDescriptor> socket, Direction direction);
    ~StreamCore();
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    void setEventHandler(EventHandler handler);
    void schedule(fnd::RunLoop& loop, std::string_view mode);
    void open();
    void close();

    StreamStatus status();
    int error() const { return error_; }
    bool hasBytesAvailable();
    bool hasSpaceAvailable();
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t max);
    std::ptrdiff_t write(const std::uint8_t* bytes, std::size_t length);

private:
    int fd() const;
    // While opening: whether the connection came up (Open) or failed (Error); false while it is still connecting.
    bool settleOpening();
    void fail(int error);
    void onReady(short revents);
    void onReadyOpening(short revents);
    void onReadyInput(short revents);
    void onReadyOutput(short revents);
    void deliver(StreamEvent event);
    short wantedEvents() const;
    // Brings the run-loop source in line with what is wanted now.
    void updateWatch();

    std::shared_ptr<SocketDescriptor> socket_;
    const Direction direction_;
    std::shared_ptr<const EventHandler> handler_;
    fnd::RunLoop* loop_ = nullptr;
    std::string mode_;
    StreamStatus status_ = StreamStatus::NotOpen;
    int error_ = 0;
    bool wantsReadiness_ = false;
    std::unique_ptr<fnd::RunLoop::Source> source_;
    short watchedEvents_ = -1;
};

} // namespace net
