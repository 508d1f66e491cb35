#pragma once

#include "app/effects/OVAction.h"
#include "app/effects/OVHeadphoneTypes.h"

#include <optional>

// Stores the headphone kind for the current device profile; nothing is stored for the internal speaker, and
// nothing without a kind. No announcement, no report.
class OVHeadphoneTypeChangeAction : public OVAction {
public:
    explicit OVHeadphoneTypeChangeAction(std::optional<OVHeadphoneTypes> headphoneType)
        : headphoneType_(headphoneType) {}

    const std::optional<OVHeadphoneTypes>& headphoneType() const { return headphoneType_; }
    void execute() override;

private:
    std::optional<OVHeadphoneTypes> headphoneType_;
};
