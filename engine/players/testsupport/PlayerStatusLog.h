#pragma once

#include "engine/chain/OrvoPlayerDelegate.h"
#include "engine/chain/OrvoPlayerStatus.h"
#include "platform/foundation/Error.h"

#include <any>
#include <vector>

namespace playertest {

// A player delegate that keeps every status it hears and the error of every failure.
class PlayerStatusLog : public OrvoPlayerDelegate {
public:
    void playerIsReadyPlayback() override {}
    void playerStatusDidChange(int64_t status, const std::optional<OrvoPlayerInfo>& info) override {
        statuses.push_back(status);
        if (info && info->count(kOrvoPlayerErrorKey)) {
            errors.push_back(std::any_cast<fnd::Error>(info->at(kOrvoPlayerErrorKey)));
        }
    }
    void playbackDidCompleted() override {}

    std::vector<int64_t> statuses;
    std::vector<fnd::Error> errors;
};

} // namespace playertest
