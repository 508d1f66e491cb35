#pragma once

#include <map>
#include <memory>

struct AvahiPoll;
struct AvahiWatch;
struct AvahiTimeout;

namespace fnd {
class RunLoop;
}

namespace net {

// The poll interface the Avahi client asks for, served by a run loop's descriptor sources and timers in the common
// modes, so the client needs no thread of its own and its callbacks run on that loop. Used on the loop's thread.
// Watches and time-outs the client has not freed are freed with the object.
class AvahiRunLoopPoll {
public:
    explicit AvahiRunLoopPoll(fnd::RunLoop& loop);
    ~AvahiRunLoopPoll();
    AvahiRunLoopPoll(const AvahiRunLoopPoll&) = delete;
    AvahiRunLoopPoll& operator=(const AvahiRunLoopPoll&) = delete;

    const AvahiPoll* api() const { return api_.get(); }
    fnd::RunLoop& loop() const { return loop_; }

    // The table's entry points, for the .cpp's trampolines.
    AvahiWatch* addWatch(std::unique_ptr<AvahiWatch> watch);
    void removeWatch(AvahiWatch* watch);
    AvahiTimeout* addTimeout(std::unique_ptr<AvahiTimeout> timeout);
    void removeTimeout(AvahiTimeout* timeout);

private:
    fnd::RunLoop& loop_;
    std::unique_ptr<AvahiPoll> api_;
    std::map<AvahiWatch*, std::unique_ptr<AvahiWatch>> watches_;
    std::map<AvahiTimeout*, std::unique_ptr<AvahiTimeout>> timeouts_;
};

} // namespace net
