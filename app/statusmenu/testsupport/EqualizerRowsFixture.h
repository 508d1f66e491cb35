#pragma once

// The status menu with its equalizer, Auto-EQ and content-source rows in reach: the status world, the rows' own
// services answered by the fields below (no capture, no surround model, a two-channel speaker output, the eight
// default hotkeys), and helpers to change the stored presets. Headers only.

#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"

#include "app/controls/OVEqualizerTableCellView.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQPresetType.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace statusmenutest {

// Its helpers are public so that table-driven cases can arrange the store through them.
class EqualizerRowsFixture : public testing::Test {
public:
    static constexpr const char* kActiveTab = "ActiveEQPresetTab";

    // The default hotkey list with `count` entries, entry n showing "⌘n".
    static fnd::Value hotKeyList(size_t count) {
        fnd::Array entries;
        for (size_t n = 0; n < count; ++n) {
            entries.push_back(fnd::Value{{"ShortCutString", "⌘" + std::to_string(n)}, {"Tag", int64_t(n)}});
        }
        return fnd::Value{{"HotKeyList", fnd::Value(std::move(entries))}};
    }

    void SetUp() override {
        // The program's bundle again: the effects home inside the world points the variable at an empty one, and
        // the rows' pictures and texts live in the real one.
        const std::string bundle =
            fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
            "/share/orvo3d";
        if (fnd::FileSystem::isDirectory(bundle)) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
        }
        // The content-source row by its own rule, through the services below.
        world.contentSourceShown.reset();
        world.installServices();
        OVStatusEqualizerServices::setShared(services());
        // Imported presets count only once the import offer was shown.
        fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
        OVDefaults::sharedDefaults()->tempEqDict.reset();
        OVDefaults::sharedDefaults()->tempEqName.reset();
    }

    void TearDown() override {
        if (world.view) {
            world.view->tearDown();
        }
        OVStatusEqualizerServices::setShared({});
        OVDefaults::sharedDefaults()->tempEqDict.reset();
        OVDefaults::sharedDefaults()->tempEqName.reset();
    }

    OVStatusEqualizerServices services() {
        OVStatusEqualizerServices s;
        s.capturePlayer = [this] { return capture; };
        s.surroundEffect = [this] { return surround; };
        s.outputChannelCount = [this] { return outputChannels; };
        s.isHeadphoneOutput = [this] { return headphoneOutput; };
        s.macDeviceId = [this] { return macDeviceId; };
        s.defaultHotKeysList = [this] { return hotKeys; };
        s.refreshEqualizerPanelAutoEQ = [this] { ++panelRefreshes; };
        s.autoEQSetting = [this] { return autoEQ; };
        return s;
    }

    // ---- Presets.

    OVPresetStore& presets() { return world.effects().presets(); }
    static fnd::Value preset(const std::string& identifier, const std::string& name) {
        return fnd::Value{{"PresetIdentifier", identifier},
                          {"PresetName", name},
                          {"PresetVersion", "1"},
                          {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}, {"5", 1.0}}}}}};
    }
    void addPresets(OVEQPresetType type, int count, const std::string& prefix) {
        for (int n = 0; n < count; ++n) {
            const std::string name = prefix + std::to_string(n);
            presets().installPreset(preset(prefix + "-id-" + std::to_string(n), name), type);
        }
    }
    void setFavourite(const std::string& identifier) {
        if (auto stored = presets().presetWithIdentifier(identifier)) {
            stored->setIsfavorite(true);
        }
    }
    void removePreset(const std::string& identifier) {
        presets().deletePresetRecord(presets().presetRecord(identifier));
    }
    void applyPreset(const std::string& identifier) {
        OVEQPresetChangeAction action(presets().presetWithIdentifier(identifier));
        action.execute();
    }
    static void storeTab(int64_t tab) { fnd::UserDefaults::standardUserDefaults()->setInteger(kActiveTab, tab); }
    static std::optional<int64_t> storedTab() {
        const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(kActiveTab);
        return value.isNumber() ? std::optional<int64_t>(value.intValue()) : std::nullopt;
    }

    // ---- Rows.

    OVEqualizerTableCellView* equalizerCell() {
        world.render();
        return dynamic_cast<OVEqualizerTableCellView*>(world.cell(world.view->equalizerRowIndex()));
    }

    // The rows' services' answers.
    std::optional<OVStatusEqualizerServices::Capture> capture;
    std::optional<OVStatusEqualizerServices::Surround> surround;
    uint32_t outputChannels = 2;
    bool headphoneOutput = false;
    int64_t macDeviceId = 1;
    fnd::Value hotKeys = hotKeyList(8);
    std::shared_ptr<OVAutoEqualizer> autoEQ;
    int panelRefreshes = 0;

    StatusMenuWorld world;
};

} // namespace statusmenutest
