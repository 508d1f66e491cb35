#pragma once

#include "app/core/OVRouterBase.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effectspanels/testsupport/EffectsPanelsTest.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>
#include <string>
#include <vector>

namespace effectspanels::test {

// The equalizer panel as the router reaches it: leaving band-value editing clears the defaults' flag, as the
// curve's exitEditingMode does, and is counted.
class EqualizerPanelRouter : public OVRouterBase {
public:
    int exits = 0;

protected:
    void exitEqualizerEditing() override {
        ++exits;
        OVDefaults::sharedDefaults()->setHasEQValueEditMode(false);
    }
};

// The effects-panel fixture with the equalizer on "device01" in the profile, five stored presets (the factory
// "Device" and "Rock", the computer's "Jazz", the user's "Mine", the imported "Imported"), the real actions over
// the audio system with a recording phone, and a router whose equalizer panel counts its edit-mode exits. The
// shared defaults' in-memory values start and end empty.
class EqualizerVMTest : public EffectsPanelsTest {
protected:
    static fnd::Value preset(const char* identifier, const char* name, double gain) {
        return fnd::Value{{"PresetIdentifier", identifier},
                          {"PresetName", name},
                          {"PresetVersion", "1"},
                          {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", gain}, {"5", gain}}}}}};
    }

    static void clearInMemoryDefaults() {
        const std::shared_ptr<OVDefaults> defaults = OVDefaults::sharedDefaults();
        defaults->setHasEQValueEditMode(false);
        defaults->tempEqDict.reset();
        defaults->tempEqName.reset();
    }

    void SetUp() override {
        clearInMemoryDefaults();
        fnd::Array settings;
        settings.push_back(settingRecord(oveffects::kEqualizerIdentifier, fnd::Value{{"0", "device01"}}, true));
        build(true, std::move(settings));
        ASSERT_TRUE(system->activeList().equalizerEffect());
        installEffectsEnvironment();
        fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", true);
        OVPresetStore& store = presets();
        store.installPreset(preset("device01", "Device", 0.0), OVEQPresetType::factory);
        store.installPreset(preset("rock", "Rock", 4.0), OVEQPresetType::factory);
        store.installPreset(preset("jazz", "Jazz", 2.0), OVEQPresetType::systemSpecific);
        store.installPreset(preset("Custom-mine", "Mine", -2.0), OVEQPresetType::user);
        store.installPreset(preset("Custom-imported", "Imported", 1.0), OVEQPresetType::imported);
        OVRouterBase::setShared(router);
    }

    void TearDown() override {
        OVRouterBase::setShared(nullptr);
        clearInMemoryDefaults();
        EffectsPanelsTest::TearDown();
    }

    OVPresetStore& presets() { return *store->presetStore(); }
    std::string activePresetIdentifier() {
        const std::shared_ptr<OVEQPreset> active = presets().activePreset(*store);
        return active ? active->presetIdentifier() : std::string();
    }
    // The packets the phone got whose text holds the fragment.
    size_t packetsWith(const std::string& fragment) const {
        size_t count = 0;
        for (const std::string& packet : remotePackets) {
            count += packet.find(fragment) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<EqualizerPanelRouter> router = std::make_shared<EqualizerPanelRouter>();
};

} // namespace effectspanels::test
