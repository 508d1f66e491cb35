#pragma once

#include "app/controls/OVToolTip.h"
#include "app/controls/OVToolTipDelegate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// Keeps the controls' tool tips by identifier and gives each control its tool-tip text. A new registration under an
// identifier replaces the earlier one (its entry and the tracking areas that tip owned on its control); the service
// installs no tracking area itself, so the text shows as the control's plain tool tip. Main thread only.
class OVToolTipService : public OVToolTipDelegate {
public:
    static std::shared_ptr<OVToolTipService> shared();

    // The text a tip shows: its description; or the description and the hot-key text (each "%@" replaced by the
    // next hot key, missing ones by nothing) on two lines; or the hot-key text alone when there is no description.
    static std::string toolTipText(const OVToolTip& toolTip);

    // Tips without an identifier cannot be told apart later and are not kept; their control still gets its text.
    void registerToolTip(const std::shared_ptr<OVToolTip>& toolTip);
    std::shared_ptr<OVToolTip> registeredToolTip(const std::string& identifier) const;

    void didMouseEnterWithIdentifier(const std::string& identifier) override;
    void didMouseExitWithIdentifier(const std::string& identifier) override;
    // The registered tip the pointer is over, if any.
    const std::optional<std::string>& shownIdentifier() const { return shownIdentifier_; }

private:
    std::map<std::string, std::shared_ptr<OVToolTip>> toolTips_;
    std::optional<std::string> shownIdentifier_;
};
