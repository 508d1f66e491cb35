#pragma once

#include "app/effects/OVAction.h"

#include <string>

// Deletes an equalizer preset. Deleting the active one first applies another ("device01", or when that is the one
// going, the first other preset of the full list), so a valid preset stays in force; with no other preset the
// delete is refused.
class OVEQDeleteAction : public OVAction {
public:
    explicit OVEQDeleteAction(std::string eqIdentifier) : eqIdentifier_(std::move(eqIdentifier)) {}

    const std::string& eqIdentifier() const { return eqIdentifier_; }

    // Event 7 for the fallback when there was one, then event 12, and {"RemovedPreset": travel dictionary} to a
    // connected phone. Nothing when no preset has the identifier.
    void execute() override;

private:
    std::string eqIdentifier_;
};
