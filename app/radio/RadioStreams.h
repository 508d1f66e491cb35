#pragma once

#include "app/radio/RadioStream.h"
#include "app/radio/RadiolineObject.h"

#include <memory>
#include <vector>

namespace fnd {
class Value;
}

// The streams of a station's "play" answer, in the service's order, without HLS ones: the player cannot play a
// playlist of segments, and a station that offers one usually offers a plain stream beside it.
class RadioStreams : public RadiolineObject {
public:
    explicit RadioStreams(const fnd::Value& json);
    static std::shared_ptr<RadioStreams> make(const fnd::Value& json);

    const std::vector<std::shared_ptr<RadioStream>>& streams() const { return streams_; }

private:
    std::vector<std::shared_ptr<RadioStream>> streams_;
};
