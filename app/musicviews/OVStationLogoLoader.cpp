/*
 * Hands one answer to everyone who asks for the same logo. loadLogo tries the cheap ways first: it
 * refuses a bad address, answers from the cache, joins a fetch on its way, and only then starts
 * one.
 */
#include "app/musicviews/OVStationLogoLoader.h"

#include "app/statusmenu/OVMiniPlayerArtworkLoader.h"

#include "platform/ui/Image.h"

OVStationLogoLoader::OVStationLogoLoader(net::HttpSessionConfiguration configuration)
    : loader_(std::make_unique<OVMiniPlayerArtworkLoader>(std::move(configuration))) {}

OVStationLogoLoader::~OVStationLogoLoader() {
    *alive_ = false;
}

const std::shared_ptr<OVStationLogoLoader>& OVStationLogoLoader::shared() {
    static const std::shared_ptr<OVStationLogoLoader> loader = std::make_shared<OVStationLogoLoader>();
    return loader;
}

bool OVStationLogoLoader::loadLogo(const std::string& address, Completion completion) {
    if (!OVMiniPlayerArtworkLoader::logoURL(address)) {
        return false;
    }
    if (auto found = cache_.find(address); found != cache_.end()) {
        completion(found->second.outcome, found->second.image);
        return true;
    }
    auto& waiting = waiting_[address];
    waiting.push_back(std::move(completion));
    // The first ask makes the list one long and goes on to fetch; a second finds it two long and
    // just waits.
    if (waiting.size() > 1) {
        return true;
    }
    ++fetches_;
    std::weak_ptr<bool> alive = alive_;
    const bool started = loader_->loadLogo(
        address, [this, alive, address](OVMiniPlayerArtworkLoader::Outcome outcome, std::shared_ptr<ui::Image> image) {
            if (auto still = alive.lock(); !still || !*still) {
                return;
            }
            const Outcome mine = outcome == OVMiniPlayerArtworkLoader::Outcome::image        ? Outcome::image
                                 : outcome == OVMiniPlayerArtworkLoader::Outcome::notAnImage ? Outcome::notAnImage
                                                                                             : Outcome::failed;
            if (mine != Outcome::failed) {
                cache_[address] = Cached{mine, image};
            }
            // The list is taken out before the callers run, so one that asks again after a failure
            // starts a new fetch and does not change the list being walked.
            std::vector<Completion> callers = std::move(waiting_[address]);
            waiting_.erase(address);
            for (const Completion& caller : callers) {
                caller(mine, image);
            }
        });
    if (!started) {
        // Without this the next ask would wait for a fetch that never began.
        waiting_.erase(address);
        return false;
    }
    return true;
}
