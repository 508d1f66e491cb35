#pragma once

#include "platform/foundation/Value.h"

#include <string>

// One factory preset of the preset equalizer: a name and gains by band ("0", "1", ... -> dB).
class OrvoEqualizerPreset {
public:
    OrvoEqualizerPreset() = default;
    // From a table entry: "PresetName" and "PresetDetails".
    explicit OrvoEqualizerPreset(const fnd::Value& info);

    const std::string& presetName() const { return presetName_; }
    void setPresetName(std::string name) { presetName_ = std::move(name); }
    const std::string& plistName() const { return plistName_; }
    void setPlistName(std::string name) { plistName_ = std::move(name); }
    const fnd::Value& gainList() const { return gainList_; }
    void setGainList(fnd::Value gains) { gainList_ = std::move(gains); }

private:
    std::string presetName_;
    std::string plistName_;
    fnd::Value gainList_;
};
