#include "app/effects/OVHelpAction.h"

#include "app/core/OVAppStateRegistry.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "platform/system/UrlOpener.h"

bool OVHelpAction::supportsCustomHelpAction() const {
    return OVEffectsEnvironment::currentEditionHasOwnHelpPage();
}

void OVHelpAction::executeCustomHelpAction() {
    if (!supportsCustomHelpAction() || !sys::UrlOpener::isOpenableURL(url_)) {
        return;
    }
    OVEffectsEnvironment::openPage(url_);
}

std::optional<std::string> OVHelpAction::getVendorSpecificFromattedHelpInfo() const {
    const fnd::Value account = OVAppStateRegistry::appStateRegistry().activeUserAccount();
    const fnd::Value* identifier = account.find("userId");
    if (!identifier) {
        return std::nullopt;
    }
    std::string text;
    if (identifier->isString()) {
        text = identifier->stringValue();
    } else if (identifier->isInteger()) {
        text = std::to_string(identifier->intValue());
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return "Userid: " + text + "\n";
}
