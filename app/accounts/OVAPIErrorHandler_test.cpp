/*
 * Runs OVAPIErrorHandler through a table of errors, with a scripted button press in place of the
 * user and a recorder in place of the URL opener. Each row gives an error, the handler's settings
 * and the button to press, then the alert, the answer and the support page expected from them. The
 * fixture sets up the recorder before the test and removes it afterwards, and the loop uses a new
 * handler for each row.
 */
#include "app/accounts/OVAPIErrorHandler.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVConfig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using alerts::test::SeenAlert;
using alerts::test::Step;

// Expected texts go through the same lookup as the handler's, so the test holds in whatever
// language the strings come out.
std::string text(const char* key) {
    return OVAlerts::localized(key);
}

class OVAPIErrorHandlerTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        // Support links land in this list, which lets the test count them and look into them.
        OVEffectsEnvironment::setOpenURL([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        // The opener captures this fixture, so it is taken out before the fixture goes away.
        OVEffectsEnvironment::reset();
        AlertSession::TearDown();
    }

    std::vector<std::string> opened;
};

TEST_F(OVAPIErrorHandlerTest, EachErrorShowsItsAlertAndTheButtonDecidesRetryAndSupport) {
    struct Case {
        const char* name;
        fnd::Error error;
        std::optional<std::string> identifier;
        std::optional<std::string> serviceTitle;
        // Index of the button in the order shown, from 0. Index 1 is Retry in the network alert
        // but Contact Support in the other two.
        size_t press;
        // Expected:
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        int64_t answer;
        bool supportOpened;
    };
    const std::vector<std::string> networkButtons = {text("Cancel"), text("Retry")};
    const std::vector<std::string> internalButtons = {text("Cancel"), text("Contact Support")};
    const std::vector<std::string> unknownButtons = {text("Cancel"), text("Contact Support"), text("Retry")};
    const std::string networkMessage = text("API Error Handler Network Error Message");
    const std::string internalMessage = text("API Error Handler Internal Error Message");
    const std::string unknownMessage = text("API Error Handler Unknown Error Message");
    // The rows cover both sides of each choice. "offline, cancel" sets a service title and still
    // expects the network title; parameter codes 1 and 4 expect the internal alert, while code 2
    // expects the unknown one, with the identifier after the suffix. Pressing 2 there is Retry and
    // gives 1.
    const std::vector<Case> cases = {
        {"offline, retry", fnd::Error("NSURLErrorDomain", -1009), "FetchingDeviceToken", std::nullopt, 1,
         text("API Error Handler Network Error Title"), networkMessage + "(NSURLErrorDomain: -1009)", networkButtons, 1,
         false},
        {"offline, cancel", fnd::Error("NSURLErrorDomain", -1001), std::nullopt, "Sign In", 0,
         text("API Error Handler Network Error Title"), networkMessage + "(NSURLErrorDomain: -1001)", networkButtons, 0,
         false},
        {"refused token, support", fnd::Error("LTAPIErrorDomainParameter", 1), std::nullopt, std::nullopt, 1,
         text("API Error Handler Internal Error Default Title"), internalMessage + "(LTAPIErrorDomainParameter: 1)",
         internalButtons, 0, true},
        {"missing device, titled", fnd::Error("LTAPIErrorDomainParameter", 4), std::nullopt, "Sign In", 0,
         text("Sign In"), internalMessage + "(LTAPIErrorDomainParameter: 4)", internalButtons, 0, false},
        {"any server code", fnd::Error("LTAPIErrorDomainServer", 15), "FetchingDeviceToken", std::nullopt, 0,
         text("API Error Handler Internal Error Default Title"), internalMessage + "(LTAPIErrorDomainServer: 15)",
         internalButtons, 0, false},
        {"other parameter code, retry", fnd::Error("LTAPIErrorDomainParameter", 2), "FetchingDeviceToken", std::nullopt,
         2, text("API Error Handler Unknown Error Default Title"),
         unknownMessage + "(LTAPIErrorDomainParameter: 2)-> FetchingDeviceToken", unknownButtons, 1, false},
        {"response domain, support", fnd::Error("LTAPIErrorDomainResponse", 1), std::nullopt, "Sign In", 1,
         text("Sign In"), unknownMessage + "(LTAPIErrorDomainResponse: 1)", unknownButtons, 0, true},
        {"anything else, cancel", fnd::Error("SomeOtherDomain", 7), std::nullopt, std::nullopt, 0,
         text("API Error Handler Unknown Error Default Title"), unknownMessage + "(SomeOtherDomain: 7)", unknownButtons,
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Links of an earlier row would otherwise count towards this one.
        opened.clear();
        OVAPIErrorHandler handler;
        handler.setServiceTitle(c.serviceTitle);
        SeenAlert seen;
        // The press has to be arranged first: the alert is modal, so handleError() returns only
        // once a button has been chosen.
        script(Step::press(c.press), &seen);
        EXPECT_EQ(handler.handleError(c.error, c.identifier), c.answer);
        settle();
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.message, c.message);
        EXPECT_EQ(seen.buttons, c.buttons);
        // An assertion rather than an expectation, because opened[0] is read below and must exist.
        ASSERT_EQ(opened.size(), c.supportOpened ? 1u : 0u);
        if (c.supportOpened) {
            // rfind with position 0 can match only at the start, so this checks that the link
            // begins with the help address.
            EXPECT_EQ(opened[0].rfind(OVConfig::helpLink(), 0), 0u) << opened[0];
            EXPECT_NE(opened[0].find("ErrorDomain=" + c.error.domain()), std::string::npos) << opened[0];
            EXPECT_NE(opened[0].find("ErrorCode=" + std::to_string(c.error.code())), std::string::npos);
        }
    }
}

} // namespace
