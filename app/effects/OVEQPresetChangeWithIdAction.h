#pragma once

#include "app/effects/OVAction.h"

#include <optional>
#include <string>

// Applies the stored preset with an identifier, as the phone asks: through a preset change of its own, which
// reports the preset back to the phone. An identifier no preset has changes nothing.
class OVEQPresetChangeWithIdAction : public OVAction {
public:
    explicit OVEQPresetChangeWithIdAction(std::optional<std::string> presetIdentifier)
        : activePresetIdentifier_(std::move(presetIdentifier)) {}

    const std::optional<std::string>& activePresetIdentifier() const { return activePresetIdentifier_; }
    void execute() override;

private:
    std::optional<std::string> activePresetIdentifier_;
};
