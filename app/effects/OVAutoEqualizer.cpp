/*
 * Keeps the correction values in step with the active profile and the output in use. A change of
 * profile first retakes the setting, a change of output keeps it, and both then reread the table,
 * run the director's step and post the property notification. The table is read only when the
 * stored state is on and the model is known, and it yields either 31 values with their median or
 * nothing.
 */
#include "app/effects/OVAutoEqualizer.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

constexpr const char* kStateKey = "SettingState";
constexpr const char* kModelKey = "model_id";
constexpr const char* kMarker = "# 31 Band #";

std::string_view currentKey() {
    return deviceProfileKey(OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile());
}

// A model name is only ever a plain file name out of the known list, so the stored text cannot lead elsewhere.
bool isSafeKnownModel(const std::string& model) {
    if (model.empty() || model.find('/') != std::string::npos || model.find('\\') != std::string::npos ||
        model.find("..") != std::string::npos) {
        return false;
    }
    const auto known = OVEffectsEnvironment::knownHeadphoneModels();
    return std::find(known.begin(), known.end(), model) != known.end();
}

std::optional<float> parseWholeFloat(const std::string& field) {
    // std::stof would skip leading white space, so it is refused here; the length check below
    // refuses trailing text, such as a carriage return after 1.0, where 3 of 4 characters are
    // used.
    if (field.empty() || std::isspace(static_cast<unsigned char>(field.front()))) {
        return std::nullopt;
    }
    try {
        size_t used = 0;
        const float value = std::stof(field, &used);
        if (used != field.size()) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

OVAutoEqualizer::OVAutoEqualizer() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification, nullptr,
                       [this](const auto&) { reloadAfterChange(); });
    center.addObserver(this, "DidUpdateProfilesNotification", nullptr, [this](const auto&) {
        // The new profile has its own setting, so it must be taken before the values are read from
        // it.
        retakeSetting();
        reloadAfterChange();
    });
    retakeSetting();
    generateAutoEqValues();
}

OVAutoEqualizer::~OVAutoEqualizer() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void OVAutoEqualizer::retakeSetting() {
    // Cleared first, so without a store or an active profile no setting of an earlier profile
    // remains, and the correction reads as off.
    effectSetting_.reset();
    if (auto store = OVEffectsEnvironment::currentSettingsStore()) {
        if (auto profile = store->activeProfile()) {
            effectSetting_ = OVOrvoProfile(profile).settingWithIdentifier(oveffects::kAutoEQIdentifier);
        }
    }
}

void OVAutoEqualizer::reloadAfterChange() {
    // The values come first because the pre-amplifier factor is computed from their median.
    generateAutoEqValues();
    OVEffectsEnvironment::runApplyPreampGainAndEffectStates();
    fnd::NotificationCenter::defaultCenter().post(kPropertyDidUpdateNotification, this);
}

bool OVAutoEqualizer::isAutoEQActive() const {
    if (!effectSetting_) {
        return false;
    }
    const auto state = effectSetting_->settingValueForKey(kStateKey, currentKey());
    return state && state->isBool() && state->boolValue();
}

std::string OVAutoEqualizer::activeHeadphone() const {
    if (!effectSetting_) {
        return {};
    }
    const auto model = effectSetting_->settingValueForKey(kModelKey, currentKey());
    return model && model->isString() ? model->stringValue() : std::string();
}

void OVAutoEqualizer::fillOtherDeviceProfiles() {
    if (!effectSetting_) {
        return;
    }
    const std::string_view current = currentKey();
    static constexpr std::array<std::string_view, 5> kOrder = {"externalSpeaker", "usbSpeaker", "internalSpeaker",
                                                               "headphone", "bluetoothSpeaker"};
    for (std::string_view key : kOrder) {
        if (key == current) {
            continue;
        }
        // State and model are checked apart, so a choice already stored for another output
        // survives and only the gaps are filled.
        if (!effectSetting_->settingValueForKey(kStateKey, key)) {
            effectSetting_->setSettingValueForDeviceProfile(fnd::Value(false), kStateKey, key);
        }
        if (!effectSetting_->settingValueForKey(kModelKey, key)) {
            effectSetting_->setSettingValueForDeviceProfile(fnd::Value(""), kModelKey, key);
        }
    }
}

void OVAutoEqualizer::setIsAutoEqActiveWithState(bool state) {
    fillOtherDeviceProfiles();
    if (effectSetting_) {
        effectSetting_->setSettingValue(fnd::Value(state), kStateKey);
        OVEffectsEnvironment::saveSettingsStore();
    }
    // Reread before the equalizer is told, so that the new values are already in place; switching
    // off leaves them empty.
    generateAutoEqValues();
    if (OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem()) {
        if (const auto& equalizer = system->activeList().equalizerEffect()) {
            equalizer->autoEQStateDidChange(state);
        }
    }
    OVEffectsEnvironment::runApplyPreampGainAndEffectStates();
}

void OVAutoEqualizer::updateIsAutoEqActiveWithState(bool state, bool isUserInitiatedAction) {
    if (isUserInitiatedAction) {
        // Comes before the write, so that it lands in the temporary profile and the saved one
        // keeps its state.
        saveCurrentSettingsAsTempProfile();
    }
    setIsAutoEqActiveWithState(state);
    fnd::NotificationCenter::defaultCenter().post(kPropertyDidUpdateNotification, this);
}

void OVAutoEqualizer::setActiveHeadphone(const std::string& model) {
    // The user's choice belongs to the temporary profile, like every other change they make.
    saveCurrentSettingsAsTempProfile();
    fillOtherDeviceProfiles();
    if (effectSetting_) {
        effectSetting_->setSettingValue(fnd::Value(true), kStateKey);
        effectSetting_->setSettingValue(fnd::Value(model), kModelKey);
        OVEffectsEnvironment::saveSettingsStore();
    }
    // Only the stored choice has changed here; autoeqValues_ and medianValue_ do not follow it
    // until generateAutoEqValues runs.
    fnd::NotificationCenter::defaultCenter().post(kPropertyDidUpdateNotification, this);
}

std::optional<std::vector<float>> OVAutoEqualizer::parseCorrectionTable(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line, '\n');) {
        lines.push_back(line);
    }
    const auto marker = std::find(lines.begin(), lines.end(), kMarker);
    // The distance counts the marker line too, so 31 lines after it give 32 and pass, while 30
    // give 31 and fail.
    if (marker == lines.end() || static_cast<size_t>(std::distance(marker, lines.end())) <= kBandCount) {
        return std::nullopt;
    }
    std::vector<float> values;
    for (size_t i = 1; i <= kBandCount; ++i) {
        const std::string& line = *(marker + static_cast<std::ptrdiff_t>(i));
        // Takes what follows the last tab, or the whole line if there is none: 3, a tab and -1.5
        // gives -1.5.
        const auto value =
            parseWholeFloat(line.substr(line.rfind('\t') == std::string::npos ? 0 : line.rfind('\t') + 1));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

float OVAutoEqualizer::medianMagnitude(std::vector<float> values) {
    if (values.empty()) {
        return 0.0f;
    }
    std::sort(values.begin(), values.end());
    // With 31 values this is index 15; from -19.5 upwards in steps of 1 that is -4.5, returned as
    // 4.5. An even count takes the upper of the two middle values.
    return std::fabs(values[values.size() / 2]);
}

void OVAutoEqualizer::generateAutoEqValues() {
    // Cleared before the checks, so each early return leaves no correction instead of the previous
    // one.
    autoeqValues_.clear();
    medianValue_ = 0.0f;
    if (!isAutoEQActive()) {
        return;
    }
    const std::string model = activeHeadphone();
    if (!isSafeKnownModel(model)) {
        return;
    }
    const std::string path =
        OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" + kDataFolderName + "/" + model + ".tsv";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    std::string text;
    // One byte more than allowed is asked for, so a file of 65536 bytes passes and a longer one is
    // noticed without being read whole.
    text.resize(kMaximumFileSize + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = static_cast<size_t>(file.gcount());
    if (length > kMaximumFileSize) {
        return;
    }
    text.resize(length);
    if (auto values = parseCorrectionTable(text)) {
        // Sorting happens on a copy, so the values stay in band order, and the median has to be
        // taken before they are moved away.
        medianValue_ = medianMagnitude(*values);
        autoeqValues_ = std::move(*values);
    }
}

bool OVAutoEqualizer::shouldApplyAutoEQ() const {
    // Asked before the correction's own state, so the default is registered even while the
    // correction is off; this query can write to the defaults.
    const bool on =
        OVDefaults::sharedDefaults()->objectForKeyRegisteringDefault("kOrvoState", fnd::Value(false)).boolValue();
    return on && isAutoEQActive();
}

float OVAutoEqualizer::getAutoEQPreamp() const {
    // A median of 12 gives 10^0.6 + 1, about 4.98.
    return shouldApplyAutoEQ() ? std::pow(10.0f, medianValue_ / 20.0f) + 1.0f : 1.0f;
}
