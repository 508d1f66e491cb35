// The English words of the device windows and of the capture question and permission window they lead to: each key
// has its own entry in the bundle's table, and none sends a Linux user to another platform's computer, to a settings
// pane that does not exist here, or to a web page for an install that runs on this computer.

#include "app/alerts/OVDevicePermissionDeniedAlert.h"

#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace {

// Answered by the bundle only when no table has the key.
constexpr const char* kMissing = "\x01missing";

// One group of keys that are looked up together. A key is often the English sentence itself, so
// its curly quotes, doubled spaces and punctuation are part of it and must match the table's.
struct Screen {
    // Appears only in the failure trace; nothing is looked up by it.
    const char* name;
    // A key may stand in several groups, as "Install" does in two and "Cancel" in three; it is
    // then checked once for each group.
    std::vector<std::string> keys;
};

// The list is kept by hand, so a key that a screen gains is checked only once it is added here.
// Neighbouring literals with no comma between them join into one key, as in the long component
// window sentences; a comma lost between two keys would silently make one key out of both.
const std::vector<Screen>& screens() {
    // Built on the first call and kept, so callers may hold the reference for as long as they
    // like.
    static const std::vector<Screen> all{
        {"install",
         {"Orvo 3D is an app that offers fully immersive 3D audio experience on",
          "Mac and enhances audio quality for an unparalleled listening experience", "End User License Agreement(EULA)",
          "By clicking on ‘Install’, you accept and agree to the Terms & Conditions", "laid down in the EULA.",
          "This installation requires restarting your Mac", "Install", "Driver Install Progress message"}},
        {"upgrade",
         {"Upgrade Orvo Audio Component", "Orvo Audio Component Upgrade Message", "Orvo audio component", "upgraded",
          "Upgrade Screen Help String", "article.", "Install", "Install Later",
          "This installation requires restarting your Mac"}},
        {"restart",
         {"Installation Complete", "You have successfully installed Orvo 3D!",
          "Note: If Orvo 3D does not enhance your audio or you experience",
          "audio issues after continuing from this screen, try restarting your Mac.",
          "Before you experience the Orvoin’ effect, you need to", "restart your Mac.  Please make sure to first save",
          "all unsaved works, then restart and get Orvoin’!", "Continue", "Cancel", "Restart", "Restart your computer",
          "Are you sure you want to restart your computer now?", "Quit Orvo 3D",
          "Are you sure you want to quit the application?", "Quit"}},
        {"caution",
         {"Caution!", "This installer may have caused certain apps to stop working",
          "appropriately. Restarting your mac will solve these issues;.",
          "if you don’t want to do that however, you’ll need to restart", "any apps that are not working correctly.",
          "Continue"}},
        {"success",
         {"Congratulations!", "You have successfully installed Orvo 3D!", "Now Orvo 3D works system-wide.",
          "Surround Sound can be best", "experienced on your headphones", "Start Orvoing"}},
        {"component windows",
         {"You only need to switch to the stereo audio component if you’re facing issues with multichannel audio. "
          "For example - the vocals/voices in the output are too low. To know more about these audio issues, click "
          "here.",
          "click here",
          "You will be redirected to a webpage to install the Orvo 3D Stereo Audio Component. This installation may "
          "also require a restart. Would you like to proceed?",
          "You will be redirected to a webpage to install the Orvo 3D Multichannel Audio Component. This "
          "installation may also require a restart. Would you like to proceed?",
          "Proceed", "Cancel"}},
        {"output-device pop-over",
         {"Select your output device", "Select your headphone/speaker type", "Type", "Balance", "Internal Speakers",
          "Headphones", "On-Ear Headphones", "Over-Ear Headphones", "In-Canal Earphones", "Earbuds",
          "Bluetooth Headphones", "Built-in Speakers", "External Speakers", "USB Speakers", "Wireless Earbuds",
          "Wireless Studio Headphones"}},
        {"removing the product",
         {"Uninstall Confirm Alert Title", "Uninstall Confirm Alert Message", "Uninstall Orvo 3D",
          "Continue uninstalling Orvo 3D?", "Uninstall", "Cancel", "Quit Running Apps Alert",
          "Quit Running Apps Alert Message", "proceed", "Quit Interrupt Alert Title", "Quit Interrupt Alert Message",
          "OK", "Uninstall Elsewhere Message", "Uninstall Failed Title", "Uninstall Failed Message",
          "Uninstall Files Remain Message"}},
        {"capture question",
         {"Capture Permission Question Title", "Capture Permission Question Message", "Allow", "Not Now"}},
        {"permission window",
         {OVDevicePermissionDeniedAlert::kFirstParagraphKey, OVDevicePermissionDeniedAlert::kShortSecondParagraphKey,
          OVDevicePermissionDeniedAlert::kLongSecondParagraphKey, OVDevicePermissionDeniedAlert::kGotoKey,
          OVDevicePermissionDeniedAlert::kButtonKey}},
    };
    return all;
}

// What a Linux desktop does not have, as a reader would spot it in a sentence.
const std::vector<std::pair<const char*, std::regex>>& foreignWords() {
    // The patterns ignore case. The word boundaries let "restart your Mac" match while "this
    // machine" does not, and because "mac" has to be a whole word, "macos" and "macbook" are
    // listed on their own. The lone ">" catches a path through menus such as "Settings > Sound".
    // The list is static so that the expressions are compiled once, not for each key.
    static const std::vector<std::pair<const char*, std::regex>> words{
        {"the other platform's computer", std::regex(R"(\b(mac|macos|macbook|imac|os x|apple)\b)", std::regex::icase)},
        {"a settings pane",
         std::regex(R"(system preferences|system settings|security & privacy|privacy settings|>)", std::regex::icase)},
        {"the microphone's permission", std::regex(R"(\bmicrophone\b)", std::regex::icase)},
        {"a web install", std::regex(R"(redirected|webpage|web page)", std::regex::icase)},
        {"the other platform's places", std::regex(R"(\b(dock|finder|menu bar)\b)", std::regex::icase)},
    };
    return words;
}

// The fallback is a marker and not the key itself: with the key as fallback, an entry whose value
// equals its key, as "Allow" must, could not be told from an entry that is absent.
std::string english(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key, kMissing);
}

// The patterns are run over the values, not the keys. Several keys contain "Mac" or "webpage"
// themselves, so a table that merely repeated them would fail here.
TEST(DevicesPanelsTextsTest, EveryKeyHasAnEnglishValueWordedForThisDesktop) {
    for (const Screen& screen : screens()) {
        for (const std::string& key : screen.keys) {
            SCOPED_TRACE(std::string(screen.name) + ": \"" + key + "\"");
            const std::string value = english(key);
            // Compares the text, since one side is a std::string. A missing key ends the whole
            // test at this point, so the marker never reaches the patterns, while the softer
            // checks below let the loop go on and report further values.
            ASSERT_NE(value, kMissing) << "the English table has no entry for this key";
            EXPECT_FALSE(value.empty());
            // Each pattern is tried even after a hit, so one value can fail for several reasons:
            // "System Settings > Microphone" would be reported both as a settings pane and as the
            // microphone's permission.
            for (const auto& [what, pattern] : foreignWords()) {
                EXPECT_FALSE(std::regex_search(value, pattern)) << "names " << what << ": \"" << value << "\"";
            }
        }
    }
}

// The checks above would pass on a table that dropped the words a screen picks out of its own sentences: the
// upgrade message highlights two phrases, the help line links one word and the stereo window one phrase.
TEST(DevicesPanelsTextsTest, ThePhrasesAScreenPicksOutOccurInItsSentences) {
    // Both members are keys. The sentence and the phrase are translated separately and only their
    // values are compared, so rewording one entry can break the pair.
    const struct {
        const char* sentence;
        const char* phrase;
    } cases[] = {
        {"Orvo Audio Component Upgrade Message", "Orvo audio component"},
        {"Orvo Audio Component Upgrade Message", "upgraded"},
        {"Upgrade Screen Help String", "article."},
        {"You only need to switch to the stereo audio component if you’re facing issues with multichannel audio. For "
         "example - the vocals/voices in the output are too low. To know more about these audio issues, click here.",
         "click here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // The search is case-sensitive, like the one the upgrade screen uses to place its
        // highlights and its link; a phrase it cannot find there stays plain text. Absent and
        // empty entries are the first test's concern.
        EXPECT_NE(english(c.sentence).find(english(c.phrase)), std::string::npos);
    }
}

// The window's button has a key of its own, apart from the "Allow" of the capture question, so the
// two entries could drift apart. Both are pinned to the same word.
TEST(DevicesPanelsTextsTest, ThePermissionWindowsButtonReadsAllow) {
    EXPECT_EQ(english(OVDevicePermissionDeniedAlert::kButtonKey), "Allow");
    EXPECT_EQ(english("Allow"), "Allow");
}

} // namespace
