/*
 * Publishes or resolves one DNS-SD service through the shared DiscoveryBackend and passes the
 * outcome to a delegate. publish() and resolve() check their arguments, record the activity and
 * keep the backend operation, whose handlers lead back into the private methods here. Refused
 * calls are reported later from the main run loop, so the delegate is not called from inside the
 * refused call. `alive_` is the shared token that lets stop() and destruction drop such waiting
 * reports. After a resolve, openStreams() connects to the addresses it stored.
 */
#include "platform/net/NetService.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/DiscoveryNames.h"
#include "platform/net/NetServiceDelegate.h"
#include "platform/net/ServiceName.h"
#include "platform/net/StreamPair.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

std::string hostNameLabel() {
    // Zero-filled and passed one byte short, so the text stays terminated even if the name is cut
    // off.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') {
        return "localhost";
    }
    return buffer;
}

} // namespace

NetService::NetService(std::string domain, std::string type, std::string name, int port)
    : domain_(domain.empty() ? "local" : std::move(domain)), type_(std::move(type)), name_(std::move(name)),
      port_(port) {}

NetService::NetService(std::string domain, std::string type, std::string name)
    : NetService(std::move(domain), std::move(type), std::move(name), -1) {}

// Reports nothing to the delegate, unlike stop(). The timer is invalidated because the run loop it
// was added to may still hold it.
NetService::~NetService() {
    alive_.reset();
    if (timeout_) {
        timeout_->invalidate();
    }
}

void NetService::reportLater(std::function<void(NetServiceDelegate&, NetService&)> report) {
    // Created on demand, since a call can be refused before any activity has made a token.
    if (!alive_) {
        alive_ = std::make_shared<bool>(true);
    }
    std::weak_ptr<bool> token = alive_;
    fnd::RunLoop::main().perform(
        [this, token, report = std::move(report)] {
            // The token is tested first because `this` may already be destroyed. A token made
            // after a stop() does not revive older reports, as they watch the previous one. The
            // delegate is read only now, so a change made in the meantime counts.
            if (token.lock() && delegate_ != nullptr) {
                report(*delegate_, *this);
            }
        },
        {fnd::kRunLoopCommonModes});
}

void NetService::publish(PublishOptions options) {
    // The option can only switch the flag on; passing false leaves an earlier true in place.
    includesPeerToPeer_ = options.includesPeerToPeer || includesPeerToPeer_;
    const auto refuse = [this](DiscoveryError error) {
        reportLater([error](NetServiceDelegate& delegate, NetService& service) {
            delegate.netServiceDidNotPublish(service, error);
        });
    };
    if (activity_ != Activity::None) {
        // The running activity is left as it is; only the new request is turned down.
        refuse(DiscoveryError::ActivityInProgress);
        return;
    }
    const std::string domain = DiscoveryNames::normalizedDomain(domain_);
    // The port must fit the 16-bit cast below. A service built without a port holds -1 and is
    // refused here.
    if (!DiscoveryNames::isValidType(type_) || domain.empty() || port_ <= 0 || port_ > 65535) {
        refuse(DiscoveryError::BadArgument);
        return;
    }
    name_ = ServiceName::fitted(name_.empty() ? hostNameLabel() : name_);
    if (!alive_) {
        alive_ = std::make_shared<bool>(true);
    }
    activity_ = Activity::Publishing;
    // Makes the first registration count as a change in published(), even when the name comes back
    // exactly as requested.
    hasPublished_ = false;
    DiscoveryBackend::PublishHandlers handlers;
    handlers.published = [this](const std::string& registeredName) { published(registeredName); };
    handlers.failed = [this](DiscoveryError error) { failedToPublish(error); };
    operation_ = DiscoveryBackend::shared()->publish(name_, DiscoveryNames::normalizedType(type_), domain,
                                                     static_cast<uint16_t>(port_), std::move(handlers));
}

void NetService::resolve(double timeout) {
    const auto refuse = [this](DiscoveryError error) {
        reportLater([error](NetServiceDelegate& delegate, NetService& service) {
            delegate.netServiceDidNotResolve(service, error);
        });
    };
    if (activity_ != Activity::None) {
        refuse(DiscoveryError::ActivityInProgress);
        return;
    }
    const std::string domain = DiscoveryNames::normalizedDomain(domain_);
    // Unlike publish(), an empty name is refused, as there is nothing to look up. The finite check
    // also stops NaN, which `timeout <= 0` would let through.
    if (!DiscoveryNames::isValidType(type_) || domain.empty() || name_.empty() || !std::isfinite(timeout) ||
        timeout <= 0) {
        refuse(DiscoveryError::BadArgument);
        return;
    }
    if (!alive_) {
        alive_ = std::make_shared<bool>(true);
    }
    activity_ = Activity::Resolving;
    DiscoveryBackend::ResolveHandlers handlers;
    handlers.resolved = [this](const ResolvedService& result) { resolved(result); };
    handlers.failed = [this](DiscoveryError error) { failedToResolve(error); };
    operation_ =
        DiscoveryBackend::shared()->resolve(name_, DiscoveryNames::normalizedType(type_), domain, std::move(handlers));
    // The result and the time-out compete: whichever comes first calls endActivity(), which drops
    // both the operation and the timer.
    std::weak_ptr<bool> token = alive_;
    timeout_ = fnd::Timer::make(timeout, false, [this, token](fnd::Timer&) {
        if (token.lock()) {
            failedToResolve(DiscoveryError::TimedOut);
        }
    });
    fnd::RunLoop::main().addTimer(timeout_, fnd::kRunLoopCommonModes);
}

// Order matters: whether something ran is noted before endActivity() clears it, and the delegate
// is called last, when the service is idle and can be started again. A published service still
// counts as Publishing, so stopping it is reported too.
void NetService::stop() {
    const bool wasRunning = activity_ != Activity::None;
    alive_.reset();
    endActivity();
    hasPublished_ = false;
    if (wasRunning && delegate_ != nullptr) {
        delegate_->netServiceDidStop(*this);
    }
}

// Leaves `alive_` alone, so refusals already waiting on the run loop still reach the delegate when
// an activity ends by itself.
void NetService::endActivity() {
    activity_ = Activity::None;
    operation_.reset();
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
}

void NetService::published(const std::string& registeredName) {
    // Compared before `name_` is overwritten. The first call is reported whatever the name; a
    // later one only if the name differs, so "Studio" followed by "Studio (2)" gives two reports
    // and a repeated "Studio" just one.
    const bool changed = !hasPublished_ || registeredName != name_;
    name_ = registeredName;
    hasPublished_ = true;
    if (changed && delegate_ != nullptr) {
        delegate_->netServiceDidPublish(*this);
    }
}

void NetService::failedToPublish(DiscoveryError error) {
    endActivity();
    hasPublished_ = false;
    if (delegate_ != nullptr) {
        delegate_->netServiceDidNotPublish(*this, error);
    }
}

void NetService::resolved(const ResolvedService& result) {
    // Copied out before endActivity() resets the operation that delivered `result`, and stored
    // before the delegate is told, so it can read them from the service.
    hostName_ = result.hostName;
    addresses_ = result.addresses;
    port_ = result.port;
    endActivity();
    if (delegate_ != nullptr) {
        delegate_->netServiceDidResolveAddress(*this);
    }
}

void NetService::failedToResolve(DiscoveryError error) {
    endActivity();
    if (delegate_ != nullptr) {
        delegate_->netServiceDidNotResolve(*this, error);
    }
}

bool NetService::openStreams(std::shared_ptr<InputStream>& input, std::shared_ptr<OutputStream>& output) {
    // Cleared first, so that an early return does not leave the caller with streams from a
    // previous call.
    input.reset();
    output.reset();
    if (port_ <= 0 || port_ > 65535) {
        return false;
    }
    for (const std::string& address : addresses_) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<uint16_t>(port_));
        // Skips any entry that is not a dotted IPv4 address.
        if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        // The connection completes on the run loop; the pair's open() reports how it went.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
            // Only an immediate failure moves on to the next address. A connection still in
            // progress counts as success here, so one that is refused later does not fall back to
            // another address.
            close(fd);
            continue;
        }
        StreamPair pair = makePair(fd);
        input = std::move(pair.input);
        output = std::move(pair.output);
        return input && output;
    }
    return false;
}

} // namespace net
