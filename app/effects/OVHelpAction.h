#pragma once

#include "app/effects/OVHelpActionVendor.h"

#include <string>

// The help action's edition-specific part: the partner edition with a help page of its own opens it in the default
// browser; every edition names the signed-in user in support texts.
class OVHelpAction : public OVHelpActionVendor {
public:
    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }

    bool supportsCustomHelpAction() const override;
    // Opens `url` in that edition only, and only when it is an address a browser may open.
    void executeCustomHelpAction() override;
    // "Userid: <id>\n" while an account with an identifier is signed in; none otherwise.
    std::optional<std::string> getVendorSpecificFromattedHelpInfo() const override;

private:
    std::string url_;
};
