/*
 * Folds the back end's per-instance announcements into one report per service name and hands the
 * reports to the delegate in batches. The handlers given to browse() update found_ and pass
 * reports to queue(), which schedules a single flush() on the main run loop. Scheduled blocks hold
 * a weak copy of alive_, so dropping that token in stop() or the destructor turns them into
 * no-ops. After a back-end restart the known services are kept as unconfirmed, and a timer later
 * removes those not announced again.
 */
#include "platform/net/NetServiceBrowser.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/DiscoveryNames.h"
#include "platform/net/NetService.h"
#include "platform/net/NetServiceBrowserDelegate.h"

#include <algorithm>

namespace net {

NetServiceBrowser::NetServiceBrowser() = default;

NetServiceBrowser::~NetServiceBrowser() {
    // Unlike stop(), destruction tells the delegate nothing.
    alive_.reset();
    if (sweep_) {
        sweep_->invalidate();
    }
}

void NetServiceBrowser::searchForServices(const std::string& type, const std::string& domain) {
    // The running search is left untouched; the refusal is queued like any other report, so it
    // never arrives inside this call.
    if (searching_) {
        queue({Report::Kind::NotSearch, nullptr, DiscoveryError::ActivityInProgress});
        return;
    }
    const std::string normalized = DiscoveryNames::normalizedDomain(domain);
    if (!DiscoveryNames::isValidType(type) || normalized.empty()) {
        queue({Report::Kind::NotSearch, nullptr, DiscoveryError::BadArgument});
        return;
    }
    searching_ = true;
    restarting_ = false;
    type_ = DiscoveryNames::normalizedType(type);
    domain_ = normalized;
    found_.clear();
    // Queued before the back end can answer, so it is always the first report of the search.
    queue({Report::Kind::WillSearch, nullptr});
    DiscoveryBackend::BrowseHandlers handlers;
    handlers.added = [this](const ServiceInstance& instance) { added(instance); };
    handlers.removed = [this](const ServiceInstance& instance) { removed(instance); };
    handlers.allForNow = [this] { allForNow(); };
    handlers.restarted = [this] { restarted(); };
    handlers.failed = [this](DiscoveryError error) { failed(error); };
    operation_ = DiscoveryBackend::shared()->browse(type_, domain_, std::move(handlers));
}

void NetServiceBrowser::stop() {
    // Remembered because searching_ is cleared before the delegate is told. The delegate may
    // therefore start a new search from that call, or destroy the browser, as nothing is touched
    // afterwards.
    const bool wasSearching = searching_;
    alive_.reset();
    // The flush already scheduled will now do nothing. Left true, this flag would keep queue()
    // from ever scheduling another.
    flushScheduled_ = false;
    pending_.clear();
    operation_.reset();
    found_.clear();
    searching_ = false;
    restarting_ = false;
    if (sweep_) {
        sweep_->invalidate();
        sweep_.reset();
    }
    if (wasSearching && delegate_ != nullptr) {
        delegate_->netServiceBrowserDidStopSearch(*this);
    }
}

void NetServiceBrowser::added(const ServiceInstance& instance) {
    // A name kept across a restart is found here again, so it is confirmed with its old service
    // object and without a second report.
    auto [it, isNew] = found_.try_emplace(instance.name);
    Found& entry = it->second;
    if (isNew) {
        entry.service = std::make_shared<NetService>(domain_, type_, instance.name);
        queue({Report::Kind::Found, entry.service});
    }
    entry.instances.insert({instance.interfaceIndex, instance.protocol});
    entry.confirmed = true;
}

void NetServiceBrowser::removed(const ServiceInstance& instance) {
    auto it = found_.find(instance.name);
    if (it == found_.end()) {
        return;
    }
    // With instances (1,4) and (2,6), losing (1,4) reports nothing; losing (2,6) as well empties
    // the set and reports the removal.
    it->second.instances.erase({instance.interfaceIndex, instance.protocol});
    if (it->second.instances.empty()) {
        queue({Report::Kind::Removed, it->second.service});
        found_.erase(it);
    }
}

void NetServiceBrowser::restarted() {
    // The daemon forgot everything; what it announces again is still there, the rest goes a while after
    // allForNow().
    restarting_ = true;
    if (sweep_) {
        sweep_->invalidate();
        sweep_.reset();
    }
    for (auto& [name, entry] : found_) {
        entry.instances.clear();
        entry.confirmed = false;
    }
}

void NetServiceBrowser::allForNow() {
    // The end of a search's first listing needs no sweep, since nothing is waiting to be
    // confirmed.
    if (!restarting_) {
        return;
    }
    restarting_ = false;
    if (sweep_) {
        sweep_->invalidate();
    }
    if (!alive_) {
        alive_ = std::make_shared<bool>(true);
    }
    std::weak_ptr<bool> token = alive_;
    sweep_ = fnd::Timer::make(kRestartGrace, false, [this, token](fnd::Timer&) {
        if (token.lock()) {
            sweepUnconfirmed();
        }
    });
    fnd::RunLoop::main().addTimer(sweep_, fnd::kRunLoopCommonModes);
}

void NetServiceBrowser::sweepUnconfirmed() {
    sweep_.reset();
    for (auto it = found_.begin(); it != found_.end();) {
        if (!it->second.confirmed) {
            queue({Report::Kind::Removed, it->second.service});
            it = found_.erase(it);
        } else {
            ++it;
        }
    }
}

// Found services are dropped without removal reports. With searching_ false, a later stop() stays
// silent and a new search is accepted.
void NetServiceBrowser::failed(DiscoveryError error) {
    searching_ = false;
    operation_.reset();
    found_.clear();
    queue({Report::Kind::NotSearch, nullptr, error});
}

void NetServiceBrowser::queue(Report report) {
    if (!alive_) {
        alive_ = std::make_shared<bool>(true);
    }
    pending_.push_back(std::move(report));
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    std::weak_ptr<bool> token = alive_;
    fnd::RunLoop::main().perform(
        [this, token] {
            if (token.lock()) {
                flush();
            }
        },
        {fnd::kRunLoopCommonModes});
}

void NetServiceBrowser::flush() {
    // Cleared before any delegate call, and with pending_ swapped out, so a report queued from
    // inside one goes into a new flush instead of the batch being walked.
    flushScheduled_ = false;
    std::vector<Report> batch;
    batch.swap(pending_);
    // The token and the batch are locals because the browser may be gone after any delegate call;
    // the loop tests the token before it reads delegate_.
    std::weak_ptr<bool> token = alive_;
    const auto isChange = [](const Report& r) {
        return r.kind == Report::Kind::Found || r.kind == Report::Kind::Removed;
    };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // The delegate may stop or destroy the browser from inside any call.
        if (!token.lock() || delegate_ == nullptr) {
            return;
        }
        const Report& report = batch[i];
        // Counts found and removed reports only. For WillSearch, Found A, Found B, the flag is
        // true for A and false for B.
        const bool moreComing = std::any_of(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1, batch.end(), isChange);
        switch (report.kind) {
        case Report::Kind::WillSearch:
            delegate_->netServiceBrowserWillSearch(*this);
            break;
        case Report::Kind::Found:
            delegate_->netServiceBrowserDidFindService(*this, report.service, moreComing);
            break;
        case Report::Kind::Removed:
            delegate_->netServiceBrowserDidRemoveService(*this, report.service, moreComing);
            break;
        case Report::Kind::NotSearch:
            delegate_->netServiceBrowserDidNotSearch(*this, report.error);
            break;
        }
    }
}

} // namespace net
