#pragma once

#include "platform/foundation/Url.h"
#include "platform/net/HttpSessionConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace net {
class HttpSession;
}

namespace ui {
class Image;
}

// Fetches a radio station's logo for the mini player. The address comes from the station directory, so it is
// outside input: only http and https addresses are fetched, the answer is capped in size and time, and the bytes
// are decoded off the main thread by the image decoder, which refuses oversized pictures. Answers reach the main
// queue and never outlive the loader. Main thread only.
class OVMiniPlayerArtworkLoader {
public:
    static constexpr int64_t kMaxLogoBytes = 2 * 1024 * 1024;
    static constexpr double kLogoTimeout = 10.0;

    enum class Outcome {
        // The logo, decoded.
        image,
        // The server answered with something that is no picture we decode.
        notAnImage,
        // No answer, an error status, an oversized answer or a time-out.
        failed,
    };
    using Completion = std::function<void(Outcome outcome, std::shared_ptr<ui::Image> image)>;

    // The configuration's caps are replaced by the loader's own; tests pass their trust anchors this way.
    explicit OVMiniPlayerArtworkLoader(net::HttpSessionConfiguration configuration = {});
    ~OVMiniPlayerArtworkLoader();
    OVMiniPlayerArtworkLoader(const OVMiniPlayerArtworkLoader&) = delete;
    OVMiniPlayerArtworkLoader& operator=(const OVMiniPlayerArtworkLoader&) = delete;

    // The address as one the loader fetches: http or https with a host; none otherwise.
    static std::optional<fnd::Url> logoURL(const std::string& address);

    // Starts the fetch and answers on the main queue. False, and no answer, when the address is refused.
    bool loadLogo(const std::string& address, Completion completion);

private:
    std::shared_ptr<fnd::DispatchQueue> decodeQueue_;
    std::unique_ptr<net::HttpSession> session_;
    // Cleared when the loader goes, so late answers find nobody to tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
