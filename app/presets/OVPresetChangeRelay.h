#pragma once

#include "app/settings/OVSettingsStoreDelegate.h"

#include <functional>
#include <memory>

// Stands between the preset objects the preset store hands out and the settings store that saves their changes:
// every save through it first says that a preset record changed, so the preset store drops the lists it keeps (a
// favourite mark moves a preset in or out of a favourite list). Main thread only.
class OVPresetChangeRelay final : public OVSettingsStoreDelegate {
public:
    OVPresetChangeRelay(std::weak_ptr<OVSettingsStoreDelegate> delegate, std::function<void()> changed)
        : delegate_(std::move(delegate)), changed_(std::move(changed)) {}

    void save() override;

private:
    std::weak_ptr<OVSettingsStoreDelegate> delegate_;
    std::function<void()> changed_;
};
