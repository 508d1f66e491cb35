#pragma once

#include "app/mainwindow/OVFeatureTip.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The feature-tips list as loaded: its version and its tips, both absent until a list is loaded. This build loads
// no list, so a refresh leaves both absent and only tells its observers. Main thread only.
class OVFeatureTipsDataService {
public:
    static constexpr const char* kTipsDidRefreshNotification = "tipsDidRefreshNotification";

    static std::shared_ptr<OVFeatureTipsDataService> shared();

    const std::optional<int64_t>& featureTipsVersion() const { return featureTipsVersion_; }
    const std::optional<std::vector<std::shared_ptr<OVFeatureTip>>>& featureTipsArray() const {
        return featureTipsArray_;
    }

    // Reloads the list, then posts kTipsDidRefreshNotification with the service as object.
    void refresh();

private:
    std::optional<int64_t> featureTipsVersion_;
    std::optional<std::vector<std::shared_ptr<OVFeatureTip>>> featureTipsArray_;
};
