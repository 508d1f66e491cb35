/*
 * Answers requests for logos from a bounded store of recent pictures, or fetches them a few at a
 * time. A miss joins the callers waiting for its address, and the first of them queues it; free
 * slots take addresses from the front of the queue. A result is kept if it is a picture, handed to
 * all callers waiting for it, and its slot goes to the next address. None of this state is locked,
 * so it relies on staying on the main thread.
 */
#include "app/browser/OVRadioLogoCache.h"

#include "app/statusmenu/OVMiniPlayerArtworkLoader.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"

namespace {

// The returned function shares ownership of the loader, which therefore lives as long as the
// fetcher. Every outcome other than a picture becomes nullptr.
OVRadioLogoCache::Fetcher artworkLoaderFetcher(net::HttpSessionConfiguration configuration) {
    auto loader = std::make_shared<OVMiniPlayerArtworkLoader>(std::move(configuration));
    return [loader](const std::string& address, OVRadioLogoCache::Completion completion) {
        return loader->loadLogo(
            address, [completion = std::move(completion)](OVMiniPlayerArtworkLoader::Outcome outcome,
                                                          std::shared_ptr<ui::Image> image) {
                completion(outcome == OVMiniPlayerArtworkLoader::Outcome::image ? std::move(image) : nullptr);
            });
    };
}

} // namespace

OVRadioLogoCache::OVRadioLogoCache(net::HttpSessionConfiguration configuration)
    : OVRadioLogoCache(artworkLoaderFetcher(std::move(configuration))) {}

OVRadioLogoCache::OVRadioLogoCache(Fetcher fetcher) : fetcher_(std::move(fetcher)) {}

// Pending callbacks hold a weak pointer to this flag and check it before touching the cache.
// Callers still waiting are dropped without an answer.
OVRadioLogoCache::~OVRadioLogoCache() {
    *alive_ = false;
}

const std::shared_ptr<OVRadioLogoCache>& OVRadioLogoCache::shared() {
    static const std::shared_ptr<OVRadioLogoCache> cache = std::make_shared<OVRadioLogoCache>();
    return cache;
}

void OVRadioLogoCache::load(const std::string& address, Completion completion) {
    if (!completion) {
        return;
    }
    if (auto found = images_.find(address); found != images_.end()) {
        // Splicing moves the list node without invalidating its iterator, so the stored age stays
        // usable.
        ages_.splice(ages_.begin(), ages_, found->second.age);
        completion(found->second.image);
        return;
    }
    if (!OVMiniPlayerArtworkLoader::logoURL(address)) {
        // Refused before anything is sent, yet answered like every other ask: later, on the main queue.
        fnd::DispatchQueue::main()->async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    auto& waiting = waiting_[address];
    waiting.push_back(std::move(completion));
    // A second ask for the same address makes the size 2 and just waits for the fetch already
    // queued or running.
    if (waiting.size() == 1) {
        queued_.push_back(address);
        startWaitingFetches();
    }
}

void OVRadioLogoCache::startWaitingFetches() {
    while (inFlight_ < kMaximumFetches && !queued_.empty()) {
        const std::string address = std::move(queued_.front());
        queued_.pop_front();
        ++inFlight_;
        ++fetches_;
        std::weak_ptr<bool> alive = alive_;
        const bool started = fetcher_(address, [this, alive, address](std::shared_ptr<ui::Image> image) {
            if (auto still = alive.lock(); !still || !*still) {
                return;
            }
            // The slot is freed before the callers run, so a caller that asks for another logo can
            // use it.
            --inFlight_;
            finish(address, std::move(image));
            startWaitingFetches();
        });
        if (!started) {
            // The loop goes on to the next address, so a refusal does not hold up the queue.
            --inFlight_;
            // Answered later, as the fetcher's answers are: callers may be in the middle of filling a cell.
            std::weak_ptr<bool> weakAlive = alive_;
            fnd::DispatchQueue::main()->async([this, weakAlive, address] {
                if (auto still = weakAlive.lock(); still && *still) {
                    finish(address, nullptr);
                }
            });
        }
    }
}

void OVRadioLogoCache::finish(const std::string& address, std::shared_ptr<ui::Image> image) {
    if (image) {
        keep(address, image);
    }
    auto found = waiting_.find(address);
    if (found == waiting_.end()) {
        return;
    }
    // Taken out before anyone is called: a caller may ask for the same address again after a
    // failure, which must start a new entry and not change the list being walked.
    std::vector<Completion> callers = std::move(found->second);
    waiting_.erase(found);
    for (const Completion& caller : callers) {
        caller(image);
    }
}

void OVRadioLogoCache::keep(const std::string& address, std::shared_ptr<ui::Image> image) {
    if (auto found = images_.find(address); found != images_.end()) {
        found->second.image = std::move(image);
        ages_.splice(ages_.begin(), ages_, found->second.age);
        return;
    }
    ages_.push_front(address);
    images_[address] = Kept{std::move(image), ages_.begin()};
    while (images_.size() > kMaximumImages) {
        // Erased by the key still stored in ages_, so the pop has to come second. The 301st
        // picture pushes out the one unused longest.
        images_.erase(ages_.back());
        ages_.pop_back();
    }
}
