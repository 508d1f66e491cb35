/*
 * Runs the help action and the soft rendering action against replaced surroundings and looks at
 * what reaches them. Opened addresses are collected in opened instead of going to a browser, and
 * the tests set the edition and the signed-in account through functions. The help tests follow the
 * choice between own page, help address and mail, and decode what was sent to compare it with
 * defaultInformation. The last test watches the stored setting, the function that receives the
 * state and the posted notifications.
 */
#include "app/effects/OVHelpAction.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVSoftRenderAction.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OVHelpAndSoftRenderTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        OVEffectsEnvironment::setOpenURL([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        OVEffectsEnvironment::reset();
        // The account functions set by the tests capture local variables by reference, so they
        // must not outlive the test.
        OVCoreEnvironment::setActiveUserAccount({});
    }

    settings::test::TemporaryHome home;
    std::vector<std::string> opened;
};

TEST_F(OVHelpAndSoftRenderTest, OnlyThePartnerEditionOpensItsOwnHelpPage) {
    OVHelpAction help;
    help.setUrl("https://help.example.com/orvo");
    EXPECT_FALSE(help.supportsCustomHelpAction());
    help.executeCustomHelpAction();
    EXPECT_TRUE(opened.empty());

    // From here the same object opens its page: the edition is asked at each call and not
    // remembered in the action.
    OVEffectsEnvironment::setEditionHasOwnHelpPage([] { return true; });
    EXPECT_TRUE(help.supportsCustomHelpAction());
    help.executeCustomHelpAction();
    OVHelpAction local;
    local.setUrl("file:///etc/passwd");
    local.executeCustomHelpAction();
    OVHelpAction empty;
    empty.executeCustomHelpAction();
    // Three actions ran in the partner edition, but the file address and the empty one were
    // refused, which leaves one entry.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://help.example.com/orvo"}));
}

TEST_F(OVHelpAndSoftRenderTest, TheSupportTextNamesTheSignedInUserOnly) {
    fnd::Value account;
    // The account is captured by reference, so each assignment below changes what the action sees
    // without setting the function again.
    OVCoreEnvironment::setActiveUserAccount([&] { return account; });
    const OVHelpAction help;
    EXPECT_FALSE(help.getVendorSpecificFromattedHelpInfo());
    // An account without "userId" names nobody, even though it holds an email address.
    account = fnd::Value{{"email", "someone@example.com"}};
    EXPECT_FALSE(help.getVendorSpecificFromattedHelpInfo());
    account = fnd::Value{{"userId", "u-42"}};
    EXPECT_EQ(help.getVendorSpecificFromattedHelpInfo(), "Userid: u-42\n");
    // A number must give the same form of line as a text identifier.
    account = fnd::Value{{"userId", 42}};
    EXPECT_EQ(help.getVendorSpecificFromattedHelpInfo(), "Userid: 42\n");
}

// The request rides in the address's last segment: Base64 of the information lines and the text, with "/" escaped
// so the segment stays one.
TEST_F(OVHelpAndSoftRenderTest, TheHelpStepOpensTheHelpAddressWithTheEncodedRequest) {
    OVHelpAction help;
    help.setUrl("https://help.example.com/orvo/help/");
    help.setShouldAppendDefaultParamaeter(true);
    // Bytes chosen so that their Base64 holds "/" and "+".
    const std::string text = "\xff\xfe\xfb ünïcödé";
    help.executeActionWithParameters(text);
    // Stops the test here if nothing was opened, since opened[0] is read next.
    ASSERT_EQ(opened.size(), 1u);
    const std::string prefix = "https://help.example.com/orvo/help/";
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix.
    ASSERT_EQ(opened[0].rfind(prefix, 0), 0u) << opened[0];
    const std::string segment = opened[0].substr(prefix.size());
    EXPECT_EQ(segment.find('/'), std::string::npos) << segment;
    // Undoes the two encodings in reverse order, percent signs first and Base64 second. Comparing
    // the bytes afterwards shows that the request arrived whole, including bytes that are not
    // valid UTF-8.
    const auto base64 = fnd::Url::removingPercentEncoding(segment);
    ASSERT_TRUE(base64);
    const auto decoded = sec::Encoding::fromBase64(*base64);
    ASSERT_TRUE(decoded);
    const std::string request(decoded.value().begin(), decoded.value().end());
    EXPECT_EQ(request, help.defaultInformation() + text);
    for (const char* line : {"Build: ", "Version: ", "Device: ", "Language: ", "Reseller: "}) {
        EXPECT_NE(request.find(line), std::string::npos) << line;
    }

    // No openable address: nothing opens.
    for (const char* address : {"", "javascript:alert(1)//", "file:///tmp/"}) {
        OVHelpAction other;
        other.setUrl(address);
        other.executeActionWithParameters("x");
    }
    // The one entry is the request from the first half; the three addresses in the loop added
    // none.
    EXPECT_EQ(opened.size(), 1u);
}

// Without a help address the step composes a mail; whatever the subject or body hold cannot add a header of its own.
TEST_F(OVHelpAndSoftRenderTest, WithoutAnAddressTheStepComposesTheSupportMail) {
    // The identifier holds the characters that separate parts of a mailto: address. Left
    // unencoded, its "&cc=" would add a recipient to the mail.
    fnd::Value account = fnd::Value{{"userId", "a&cc=x@evil.example?b=c#d"}};
    OVCoreEnvironment::setActiveUserAccount([&] { return account; });
    OVHelpAction help;
    help.setShouldAppendDefaultParamaeter(true);
    help.sendSupportMail();
    ASSERT_EQ(opened.size(), 1u);
    // Refers into opened, so it is valid only until the list is cleared below.
    const std::string& mail = opened[0];
    const std::string head = "mailto:support@lumentide.com?subject=Orvo%203D%20Support&body=";
    ASSERT_EQ(mail.rfind(head, 0), 0u) << mail;
    const std::string body = mail.substr(head.size());
    // The body is the last field, so everything after the head belongs to it, and a bare separator
    // or line break there would mean missing encoding.
    for (const char c : {'&', '=', '?', '#', ' ', '\n'}) {
        EXPECT_EQ(body.find(c), std::string::npos) << "unencoded '" << c << "' in " << body;
    }
    // Decoding must give back the exact text, so the identifier is kept in full and not stripped
    // of its special characters.
    EXPECT_EQ(fnd::Url::removingPercentEncoding(body), "\n\n" + help.defaultInformation());

    // Without the information lines there is no body; the partner edition opens its own page instead of a mail.
    opened.clear();
    // Neither an address nor the information lines are set, so the expected mail ends after the
    // subject, without "&body=".
    OVHelpAction bare;
    bare.sendSupportMail();
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:support@lumentide.com?subject=Orvo%203D%20Support"}));
    opened.clear();
    OVEffectsEnvironment::setEditionHasOwnHelpPage([] { return true; });
    OVHelpAction partner;
    partner.setUrl("https://partner.example.com/help");
    partner.sendSupportMail();
    partner.executeActionWithParameters("x");
    // Both entry points lead to the partner page. The address appears twice and unchanged, so the
    // text "x" is not appended to it.
    EXPECT_EQ(opened, (std::vector<std::string>(2, "https://partner.example.com/help")));
}

// Runs the action once with each state, so that a stored true is seen to be overwritten by false
// and both states are handed on in order.
TEST_F(OVHelpAndSoftRenderTest, SoftRenderingIsRememberedAndHandedToTheDirectorQuietly) {
    std::vector<bool> handed;
    OVEffectsEnvironment::setApplySoftRendering([&](bool state) { handed.push_back(state); });
    int posted = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver("OVActionExecutedNotification", nullptr,
                                                                            nullptr, [&](const auto&) { ++posted; });
    OVSoftRenderAction action(true);
    EXPECT_FALSE(action.shouldUpdateRemote());
    action.execute();
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kSofRenderingState"));
    OVSoftRenderAction(false).execute();
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("kSofRenderingState"));
    EXPECT_EQ(handed, (std::vector<bool>{true, false}));
    // The observer was added before both runs, so zero means that neither of them announced
    // itself.
    EXPECT_EQ(posted, 0);
}

} // namespace
