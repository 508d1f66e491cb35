/*
 * Turns an error of the request gate into one of three modal alerts and the pressed button into an
 * answer for the gate. alertFor() picks the alert from the error's domain and, for parameter
 * errors, its code; handleError() shows it and maps the button index. Only a Retry button yields
 * kRetry. Contact Support opens the help page and still returns 0, so the failure goes on to the
 * caller.
 */
#include "app/accounts/OVAPIErrorHandler.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/alerts/OVAlerts.h"
#include "app/effects/OVHelpAction.h"
#include "app/settings/OVConfig.h"
#include "platform/net/UrlError.h"

#include <vector>

namespace {

constexpr const char* kNetworkTitle = "API Error Handler Network Error Title";
constexpr const char* kNetworkMessage = "API Error Handler Network Error Message";
constexpr const char* kInternalTitle = "API Error Handler Internal Error Default Title";
constexpr const char* kInternalMessage = "API Error Handler Internal Error Message";
constexpr const char* kUnknownTitle = "API Error Handler Unknown Error Default Title";
constexpr const char* kUnknownMessage = "API Error Handler Unknown Error Message";
constexpr const char* kCancel = "Cancel";
constexpr const char* kRetryButton = "Retry";
constexpr const char* kContactSupport = "Contact Support";

// Button indexes, in the order the buttons are given.
constexpr int64_t kSecondButton = 1;
// Retry is the second button of the network alert but the third of the unknown one, where Contact
// Support comes before it, so an index has meaning only together with its alert.
constexpr int64_t kThirdButton = 2;

enum class Alert { Network, Internal, Unknown };

// A parameter error counts as internal for just two codes, while a server error does so whatever
// its code. With the values in the tests, LTAPIErrorDomainParameter 1 and 4 give Internal, 2 falls
// through to Unknown, and LTAPIErrorDomainServer 15 gives Internal.
Alert alertFor(const fnd::Error& error) {
    if (error.domain() == net::kUrlErrorDomain) {
        return Alert::Network;
    }
    if (error.domain() == LTAPIFactory::parameterErrorDomainKey() &&
        (error.code() == LTAPIFactory::deviceIDMissingErrorCode() ||
         error.code() == LTAPIFactory::invalidTokenErrorCode())) {
        return Alert::Internal;
    }
    if (error.domain() == LTAPIFactory::apiServerErrorDomainKey()) {
        return Alert::Internal;
    }
    return Alert::Unknown;
}

// "(%@: %zd)", appended directly to the message.
std::string errorSuffix(const fnd::Error& error) {
    return "(" + error.domain() + ": " + std::to_string(error.code()) + ")";
}

} // namespace

int64_t OVAPIErrorHandler::handleError(const fnd::Error& error, const std::optional<std::string>& identifier) {
    auto show = [](const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
        return OVAlerts::OVShowLocalizedAlertWithKeysWithTitle(title, message, buttons);
    };
    // Captures by reference, which holds because it runs only inside this call, while error is
    // still alive.
    auto openSupport = [&] {
        OVHelpAction help;
        help.setUrl(OVConfig::helpLink());
        help.setShouldAppendDefaultParamaeter(true);
        help.openHelpURLWithSubject(serviceTitle_, error, std::nullopt);
    };

    switch (alertFor(error)) {
    case Alert::Network: {
        // The message is localised here, before the suffix is added: the key with
        // "(NSURLErrorDomain: -1009)" behind it would no longer match an entry. The title stays
        // the fixed one even when a service title is set.
        const int64_t answer =
            show(kNetworkTitle, OVAlerts::localized(kNetworkMessage) + errorSuffix(error), {kCancel, kRetryButton});
        return answer == kSecondButton ? OVAPIErrorHandlerInterface::kRetry : 0;
    }
    case Alert::Internal: {
        const int64_t answer =
            show(serviceTitle_.value_or(kInternalTitle), OVAlerts::localized(kInternalMessage) + errorSuffix(error),
                 {kCancel, kContactSupport});
        if (answer == kSecondButton) {
            openSupport();
        }
        return 0;
    }
    case Alert::Unknown: {
        std::string message = OVAlerts::localized(kUnknownMessage) + errorSuffix(error);
        // Only this alert shows the identifier, so a message can end in
        // "(LTAPIErrorDomainParameter: 2)-> FetchingDeviceToken".
        if (identifier) {
            message += "-> " + *identifier; // "-> %@"
        }
        const int64_t answer =
            show(serviceTitle_.value_or(kUnknownTitle), message, {kCancel, kContactSupport, kRetryButton});
        if (answer == kSecondButton) {
            openSupport();
        }
        return answer == kThirdButton ? OVAPIErrorHandlerInterface::kRetry : 0;
    }
    }
    // Each case above returns; this line gives the function a value on the path after the switch.
    return 0;
}
