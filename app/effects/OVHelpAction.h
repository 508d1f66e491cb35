#pragma once

#include "app/effects/OVHelpActionVendor.h"
#include "platform/foundation/Error.h"

#include <map>
#include <optional>
#include <string>

// The help action's edition-specific part: the partner edition with a help page of its own opens it in the default
// browser; every edition names the signed-in user in support texts.
class OVHelpAction : public OVHelpActionVendor {
public:
    using Parameters = std::map<std::string, std::string>;
    static constexpr const char* kDefaultSupportSubject = "Orvo 3D Support";

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    // Adds the program's version and build to support requests.
    bool shouldAppendDefaultParamaeter() const { return shouldAppendDefaultParamaeter_; }
    void setShouldAppendDefaultParamaeter(bool append) { shouldAppendDefaultParamaeter_ = append; }

    // Opens `url` with the subject (the default one when none), the error's "ErrorDomain" and "ErrorCode" and the
    // parameters as its query. Parameters that name a token, session, password or secret are left out: the address
    // reaches the browser's history and the help site's logs. Nothing opens when `url` is no openable address.
    void openHelpURLWithSubject(const std::optional<std::string>& subject, const std::optional<fnd::Error>& error,
                                const std::optional<Parameters>& parameters);
    void openHelpURLWithSubject(const std::optional<std::string>& subject,
                                const std::optional<Parameters>& parameters) {
        openHelpURLWithSubject(subject, std::nullopt, parameters);
    }

    // The help step: the edition's own help page where it has one; else, with an address set, the help request
    // opened there in the browser; else the support mail.
    void sendSupportMail();
    // Opens the help request: the information lines (when appended) and `text`, as UTF-8 in Base64, appended to
    // `url`. Nothing opens when `url` is no openable address.
    void executeActionWithParameters(const std::string& text);
    // The support mail as a mailto: address, its subject and body percent-encoded; the body ends with the
    // information lines when they are appended.
    std::string supportMailURL() const;
    // The program's build, version, device model, language and reseller, one per line below a separator line, and
    // the signed-in user where there is one.
    std::string defaultInformation() const;

    bool supportsCustomHelpAction() const override;
    // Opens `url` in that edition only, and only when it is an address a browser may open.
    void executeCustomHelpAction() override;
    // "Userid: <id>\n" while an account with an identifier is signed in; none otherwise.
    std::optional<std::string> getVendorSpecificFromattedHelpInfo() const override;

private:
    std::string url_;
    bool shouldAppendDefaultParamaeter_ = false;
};
