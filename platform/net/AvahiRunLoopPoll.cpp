/*
 * Lets an Avahi client run on a run loop by filling in Avahi's AvahiPoll table of functions. The
 * client calls the table to create, change and free watches and timeouts; each becomes a file
 * descriptor source or a timer on the loop, which calls the client back when it fires. The
 * AvahiRunLoopPoll owns these objects in maps keyed by their address, while the client holds plain
 * pointers. It must therefore outlive the client that uses its table.
 */
#include "platform/net/AvahiRunLoopPoll.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <avahi-common/watch.h>
#include <poll.h>
#include <sys/time.h>

// Avahi only declares this type and leaves its contents to the poll implementation, so it must be
// defined in the global namespace under this name. The same holds for AvahiTimeout.
struct AvahiWatch {
    net::AvahiRunLoopPoll* owner = nullptr;
    int fd = -1;
    AvahiWatchEvent wanted = static_cast<AvahiWatchEvent>(0);
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    // Owned here alone: resetting it takes the descriptor off the loop, so its handler cannot
    // outlive the watch it points to.
    std::unique_ptr<fnd::RunLoop::Source> source;
};

struct AvahiTimeout {
    net::AvahiRunLoopPoll* owner = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    // Shared with the run loop, so dropping this pointer does not stop the timer; it has to be
    // invalidated first.
    std::shared_ptr<fnd::Timer> timer;
};

namespace net {

namespace {

// Errors and hang-ups are not requested here, since poll reports them regardless.
short pollEvents(AvahiWatchEvent events) {
    short result = 0;
    result |= (events & AVAHI_WATCH_IN) != 0 ? POLLIN : 0;
    result |= (events & AVAHI_WATCH_OUT) != 0 ? POLLOUT : 0;
    return result;
}

// Several conditions can arrive together: POLLIN with POLLHUP gives AVAHI_WATCH_IN with
// AVAHI_WATCH_HUP.
AvahiWatchEvent watchEvents(short events) {
    int result = 0;
    result |= (events & POLLIN) != 0 ? AVAHI_WATCH_IN : 0;
    result |= (events & POLLOUT) != 0 ? AVAHI_WATCH_OUT : 0;
    result |= (events & POLLERR) != 0 ? AVAHI_WATCH_ERR : 0;
    result |= (events & POLLHUP) != 0 ? AVAHI_WATCH_HUP : 0;
    return static_cast<AvahiWatchEvent>(result);
}

void listen(AvahiWatch* watch) {
    watch->source.reset();
    // With nothing wanted the watch stays allocated but has no source, until an update asks for
    // events again.
    if (watch->wanted == 0) {
        return;
    }
    watch->source =
        watch->owner->loop().addFileDescriptor(watch->fd, pollEvents(watch->wanted),
                                               [watch](short ready) {
                                                   // Stored before the callback runs, because the
                                                   // client may ask for the events from inside it
                                                   // through watchGetEvents.
                                                   watch->happened = watchEvents(ready);
                                                   // The client may free the watch from inside its callback; nothing
                                                   // touches it afterwards.
                                                   watch->callback(watch, watch->fd, watch->happened, watch->userdata);
                                               },
                                               {fnd::kRunLoopCommonModes});
}

// The client states its deadlines as wall-clock times; the run loop's timers count on its own clock.
void arm(AvahiTimeout* timeout, const struct timeval* when) {
    // At most one timer is live for a timeout, so the old deadline is cancelled before a new one
    // is set.
    if (timeout->timer) {
        timeout->timer->invalidate();
        timeout->timer.reset();
    }
    // A null time means the timeout is switched off but kept; a later update can arm it again.
    if (when == nullptr) {
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    // The microsecond part may be negative and still adds up: from 10.9 s to 12.2 s gives 2 +
    // (-0.7) = 1.3 s.
    const double delay =
        static_cast<double>(when->tv_sec - now.tv_sec) + static_cast<double>(when->tv_usec - now.tv_usec) / 1e6;
    // A deadline already past becomes a delay of zero, so it still fires.
    timeout->timer = fnd::Timer::make(delay > 0 ? delay : 0, false,
                                      [timeout](fnd::Timer&) { timeout->callback(timeout, timeout->userdata); });
    timeout->owner->loop().addTimer(timeout->timer, fnd::kRunLoopCommonModes);
}

AvahiRunLoopPoll* ownerOf(const AvahiPoll* api) {
    return static_cast<AvahiRunLoopPoll*>(api->userdata);
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata) {
    AvahiRunLoopPoll* owner = ownerOf(api);
    AvahiWatch* watch = owner->addWatch(std::make_unique<AvahiWatch>());
    watch->owner = owner;
    watch->fd = fd;
    watch->wanted = event;
    watch->callback = callback;
    watch->userdata = userdata;
    // Comes last, since it reads the owner, descriptor and events set above.
    listen(watch);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event) {
    // An unchanged request keeps the present source instead of registering the descriptor again.
    if (watch->wanted != event) {
        watch->wanted = event;
        listen(watch);
    }
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened;
}

void watchFree(AvahiWatch* watch) {
    watch->owner->removeWatch(watch);
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    AvahiRunLoopPoll* owner = ownerOf(api);
    AvahiTimeout* timeout = owner->addTimeout(std::make_unique<AvahiTimeout>());
    timeout->owner = owner;
    timeout->callback = callback;
    timeout->userdata = userdata;
    arm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) {
    arm(timeout, when);
}

void timeoutFree(AvahiTimeout* timeout) {
    timeout->owner->removeTimeout(timeout);
}

} // namespace

AvahiRunLoopPoll::AvahiRunLoopPoll(fnd::RunLoop& loop) : loop_(loop), api_(std::make_unique<AvahiPoll>()) {
    // The table leads back to this object through its address, so the object must not move while a
    // client uses it.
    api_->userdata = this;
    api_->watch_new = watchNew;
    api_->watch_update = watchUpdate;
    api_->watch_get_events = watchGetEvents;
    api_->watch_free = watchFree;
    api_->timeout_new = timeoutNew;
    api_->timeout_update = timeoutUpdate;
    api_->timeout_free = timeoutFree;
}

AvahiRunLoopPoll::~AvahiRunLoopPoll() {
    // The loop may still hold these timers, and their blocks point at timeouts about to be freed.
    // Watches need no such step, as their sources go with them.
    for (auto& [key, timeout] : timeouts_) {
        if (timeout->timer) {
            timeout->timer->invalidate();
        }
    }
}

AvahiWatch* AvahiRunLoopPoll::addWatch(std::unique_ptr<AvahiWatch> watch) {
    // Read before the move, which leaves the unique_ptr empty. The address is both the map key and
    // the client's handle.
    AvahiWatch* key = watch.get();
    watches_.emplace(key, std::move(watch));
    return key;
}

void AvahiRunLoopPoll::removeWatch(AvahiWatch* watch) {
    watches_.erase(watch); // also removes its source, which may be the one running now
}

AvahiTimeout* AvahiRunLoopPoll::addTimeout(std::unique_ptr<AvahiTimeout> timeout) {
    AvahiTimeout* key = timeout.get();
    timeouts_.emplace(key, std::move(timeout));
    return key;
}

void AvahiRunLoopPoll::removeTimeout(AvahiTimeout* timeout) {
    // Invalidating comes before the erase, which frees the object that the timer's block points
    // to.
    if (timeout->timer) {
        timeout->timer->invalidate(); // its block may be the one running now: it is released after the call
    }
    timeouts_.erase(timeout);
}

} // namespace net
