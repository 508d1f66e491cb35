#pragma once

#include "app/core/ApplicationService.h"

// Third in the launch chain. The stored per-application volume state is put into force by the director when
// system-wide playback starts, so this step has nothing to restore: it lets the chain go on at once.
class OVAppWideVolumeControlStateService : public ApplicationService {
public:
    std::string_view serviceName() const override { return "OVAppWideVolumeControlStateService"; }
    void applicationDidFinishLaunching(const Notification&, Completion completion) override {
        if (completion) {
            completion();
        }
    }
};
