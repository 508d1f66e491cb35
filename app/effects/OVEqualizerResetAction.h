#pragma once

#include "app/effects/OVAction.h"

#include <optional>
#include <string>

// Puts a built-in preset's first gains back (saved even when nothing changed), plays it again when it is the
// active preset, and announces event 13. A user's own preset has no first gains and is left alone.
class OVEqualizerResetAction : public OVAction {
public:
    explicit OVEqualizerResetAction(std::optional<std::string> eqIdentifier) : eqIdentifier_(std::move(eqIdentifier)) {}

    const std::optional<std::string>& eqIdentifier() const { return eqIdentifier_; }
    void execute() override;

private:
    std::optional<std::string> eqIdentifier_;
};
