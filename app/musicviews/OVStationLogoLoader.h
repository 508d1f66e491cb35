#pragma once

#include "platform/net/HttpSessionConfiguration.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OVMiniPlayerArtworkLoader;

namespace ui {
class Image;
}

// The mini player's station logos, one fetch per address for the life of the loader. Addresses come from the
// station directory, so the status menu's loader does the fetching: http and https only, 2 MB and 10 s at most,
// decoded off the main thread. A logo, or the answer that the address holds no picture, is kept per address; a
// failed fetch is not, so a later refresh tries again. Asks for an address already on its way wait for that one
// answer. Main thread only.
class OVStationLogoLoader {
public:
    enum class Outcome {
        image,      // the logo
        notAnImage, // the server answered with something that is no picture: the artwork is cleared
        failed,     // nothing usable arrived: the artwork stays as it is
    };
    using Completion = std::function<void(Outcome outcome, std::shared_ptr<ui::Image> image)>;

    explicit OVStationLogoLoader(net::HttpSessionConfiguration configuration = {});
    ~OVStationLogoLoader();
    OVStationLogoLoader(const OVStationLogoLoader&) = delete;
    OVStationLogoLoader& operator=(const OVStationLogoLoader&) = delete;

    // The one the mini players share.
    static const std::shared_ptr<OVStationLogoLoader>& shared();

    // Answers on the main queue, or at once from the cache. False, and no answer, when the address is refused.
    bool loadLogo(const std::string& address, Completion completion);
    // How many fetches went out (tests).
    int fetchCount() const { return fetches_; }

private:
    struct Cached {
        Outcome outcome;
        std::shared_ptr<ui::Image> image;
    };

    std::unique_ptr<OVMiniPlayerArtworkLoader> loader_;
    std::map<std::string, Cached> cache_;
    std::map<std::string, std::vector<Completion>> waiting_;
    int fetches_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
