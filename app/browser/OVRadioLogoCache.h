#pragma once

#include "platform/net/HttpSessionConfiguration.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// The station and collection logos of the radio lists and the search. Logo addresses come from the catalogue, so
// they are outside input: only http and https are fetched, through the status menu's artwork loader (2 MB and 10 s
// caps, bounded decoding off the main thread). The latest 300 pictures are kept; an address is fetched once while
// its answer is out, however many rows ask, and at most four fetches run at once, so a fast scroll does not flood
// the network. A failed fetch is not kept: a later ask tries again. Main thread only.
class OVRadioLogoCache {
public:
    static constexpr size_t kMaximumImages = 300;
    static constexpr size_t kMaximumFetches = 4;

    // The logo, or nullptr when there is none to show (refused address, failure, not a picture).
    using Completion = std::function<void(std::shared_ptr<ui::Image> image)>;
    // Fetches one address and answers once on the main queue (image or nullptr); false when it refuses the address.
    using Fetcher = std::function<bool(const std::string& address, Completion completion)>;

    // Over the status menu's artwork loader with this configuration (tests pass their trust anchors).
    explicit OVRadioLogoCache(net::HttpSessionConfiguration configuration = {});
    // Over any fetcher (tests).
    explicit OVRadioLogoCache(Fetcher fetcher);
    ~OVRadioLogoCache();
    OVRadioLogoCache(const OVRadioLogoCache&) = delete;
    OVRadioLogoCache& operator=(const OVRadioLogoCache&) = delete;

    static const std::shared_ptr<OVRadioLogoCache>& shared();

    // Answers exactly once: at once for a kept logo, else later on the main queue (a refused address included).
    // Callers that show the logo in a reusable cell check that the cell still shows the item it asked for.
    void load(const std::string& address, Completion completion);

    // Tests: fetches handed to the fetcher so far, and fetches out now.
    size_t fetchCount() const { return fetches_; }
    size_t fetchesInFlight() const { return inFlight_; }
    size_t cachedImageCount() const { return images_.size(); }

private:
    struct Kept {
        std::shared_ptr<ui::Image> image;
        std::list<std::string>::iterator age;
    };

    void startWaitingFetches();
    void finish(const std::string& address, std::shared_ptr<ui::Image> image);
    void keep(const std::string& address, std::shared_ptr<ui::Image> image);

    Fetcher fetcher_;
    // Most recently used first.
    std::list<std::string> ages_;
    std::map<std::string, Kept> images_;
    std::map<std::string, std::vector<Completion>> waiting_;
    std::deque<std::string> queued_;
    size_t inFlight_ = 0;
    size_t fetches_ = 0;
    // Cleared when the cache goes, so late answers find nobody to tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
