// The status item's session report when its menu closes, and the tray's small menu.
#include "app/mainwindow/OVStatusItemController.h"

#include "app/core/OVAppTranslocator.h"
#include "app/effects/OVEffectType.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusItem.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

std::string formatted(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, "") : std::string(key);
}

// The facts the main window's report keeps as booleans and the menu's report as "ON" and "OFF".
bool isOnOffKey(std::string_view key) {
    for (std::string_view onOff : {"Orvo Effect State", "Controlled Boost State", "Soft Rendering State",
                                   "Queue Shuffle State"}) {
        if (key == onOff) {
            return true;
        }
    }
    return false;
}

// The main window's report counts the effects and gives each one's level; the menu's names them only.
bool isEffectLevelKey(std::string_view key) {
    constexpr std::string_view kLevelSuffix = "_Intensity";
    return key == "Effects Count" ||
           (key.size() > kLevelSuffix.size() && key.substr(key.size() - kLevelSuffix.size()) == kLevelSuffix);
}

// The catalogue's effects that are on, in catalogue order; none while no effect counts as active.
fnd::Array activeEffectNames() {
    OVEffectsVM effects;
    fnd::Array names;
    if (effects.getActiveEffectsCount() <= 0) {
        return names;
    }
    for (const OVEffectType* type : OVEffectType::effectTypeCatalogue()) {
        if (!type->effectName() || !type->effectIdentifier()) {
            continue;
        }
        const auto model = effects.effectModel(*type->effectIdentifier());
        if (model && model->isEnabled()) {
            names.emplace_back(*type->effectName());
        }
    }
    return names;
}

std::optional<double> surroundIntensityIfOn() {
    OVEffectsVM effects;
    if (!effects.effect3DState()) {
        return std::nullopt;
    }
    return static_cast<double>(effects.surroundEffectActiveValue());
}

} // namespace

// ---- Report.

OVSessionStateReport::Report OVStatusItemController::statusWindowSessionState() const {
    const OVSessionStateReport::Report shared = OVRouter::sharedRouter().sessionState();
    const bool namesShared = std::any_of(shared.begin(), shared.end(),
                                         [](const auto& entry) { return entry.first == "Effect Name"; });
    OVSessionStateReport::Report report;
    for (const auto& [key, value] : shared) {
        if (isEffectLevelKey(key)) {
            continue;
        }
        if (key == "EQ State" && !namesShared) {
            if (fnd::Array names = activeEffectNames(); !names.empty()) {
                report.emplace_back("Effect Name", std::move(names));
            }
        }
        if (isOnOffKey(key) && value.isBool()) {
            report.emplace_back(key, OVSessionStateReport::onOff(value.boolValue()));
        } else {
            report.emplace_back(key, value);
        }
        if (key == "EQ State") {
            report.emplace_back("Advanced Mode State", OVDefaults::sharedDefaults()->boolForKey("hasAdvancedEQMode", false));
        }
    }
    const std::optional<double> intensity =
        sources_.surroundIntensity ? sources_.surroundIntensity() : surroundIntensityIfOn();
    if (intensity) {
        report.emplace_back("Intesity Value", formatted(*intensity));
    }
    return report;
}

void OVStatusItemController::reportStatusWindowSession() {
    const std::optional<std::string> installed =
        sources_.bundleLocation ? sources_.bundleLocation() : OVAppTranslocator::appOriginalURL();
    if (!installed || installed->empty() || !fnd::FileSystem::exists(*installed)) {
        return;
    }
    OVAnalyticsManager::sharedManager()->trackWithEvent(OVRouter::kStatusWindowSessionClosedEvent,
                                                        OVSessionStateReport::dictionary(statusWindowSessionState()));
}

// ---- Tray menu.

bool OVStatusItemController::effectsOn() const {
    return OVDefaults::sharedDefaults()->boolForKey(kOrvoStateKey, false);
}

void OVStatusItemController::updateTrayMenu() {
    if (!statusItem_) {
        return;
    }
    const bool on = effectsOn();
    if (trayEffectsOn_ == on) {
        return;
    }
    trayEffectsOn_ = on;
    std::weak_ptr<OVStatusItemController> weak = weak_from_this();
    std::vector<ui::TrayMenuEntry> entries;
    entries.push_back({localized(kOpenMainWindowTitle), [] { OVRouter::sharedRouter().showMainWindow(); }});
    entries.push_back({localized(on ? kEffectsOffTitle : kEffectsOnTitle), [weak] {
                           if (auto self = weak.lock()) {
                               self->toggleEffectsFromTray();
                           }
                       }});
    entries.push_back({localized(kQuitTitle), [weak] {
                           auto self = weak.lock();
                           if (self && self->sources_.quit) {
                               self->sources_.quit();
                           } else {
                               ui::Application::shared().terminate();
                           }
                       }});
    statusItem_->setTrayMenuEntries(std::move(entries));
}

void OVStatusItemController::toggleEffectsFromTray() {
    // As the main window's power button: the action, then the main window's look when it was not refused (a
    // station playing without system-wide access refuses switching on).
    OVMainContentRouting& routing = OVMainContentRouting::shared();
    if (!effectsOn()) {
        if (routing.switchEffectsOn()) {
            routing.applyEffectsOnLook();
        }
    } else {
        OVOrvoStateChangeAction action(false);
        action.setWithShouldUpdateRemote(true);
        if (action.executeAction()) {
            routing.applyEffectsOffLook();
        }
    }
    updateTrayMenu();
}
