/*
 * Checks the device texts in both directions: names built for publishing, and the parts read back
 * from names and context lines. Expected values are mostly literal strings, so a change in the
 * wire format shows up here even if builder and parser change together. The length test instead
 * checks properties, namely size, valid encoding and intact ends.
 */
#include "frameworks/nearbykit/LTServiceName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::optional<std::string> kBundle = std::string("com.lumentide.Orvo3D");

// Walks the text one character at a time, so a name cut inside a character fails. It checks lead
// and continuation bytes only, not overlong forms or surrogates.
bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: "Ä" begins with 0xC3, and 0xC3 >> 5 is 6, so
        // two bytes. A stray continuation byte matches no pattern and gives 0.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(LTServiceName, AdvertisedNameCarriesVersionSupPeerAndTheBundlesLastTwoComponents) {
    const std::string name = LTServiceName::advertisedName("3.2.1", "Studio", kBundle);
    EXPECT_EQ(name, "3.2.1-sup-Studio-lumentide.Orvo3D");
    EXPECT_EQ(LTServiceName::peerIDFromPublishedName(name), "Studio-lumentide.Orvo3D");
    EXPECT_EQ(LTServiceName::advertisedName("3.2.1", "Studio", std::nullopt), "3.2.1-sup-Studio");
    EXPECT_EQ(LTServiceName::bundlePart("com.lumentide.mac.Orvo3D"), "mac.Orvo3D");
    EXPECT_EQ(LTServiceName::bundlePart("Orvo3D"), "Orvo3D");
}

TEST(LTServiceName, PublishingAgainNeverDoublesTheBundlePart) {
    const std::string first = LTServiceName::advertisedName("3.2.1", "Studio", kBundle);
    // The round trip runs from "Studio" to "Studio-lumentide.Orvo3D" and back; without the last
    // step, a second publication would append the bundle part again.
    const std::string afterPublishing = LTServiceName::peerIDFromPublishedName(first);
    const std::string original = LTServiceName::originalPeerID(afterPublishing, kBundle);
    EXPECT_EQ(original, "Studio");
    EXPECT_EQ(LTServiceName::advertisedName("3.2.1", original, kBundle), first);
    EXPECT_EQ(LTServiceName::originalPeerID("Studio", kBundle), "Studio");
    EXPECT_EQ(LTServiceName::originalPeerID("Studio-lumentide.Orvo3D", std::nullopt), "Studio-lumentide.Orvo3D");
}

TEST(LTServiceName, LongNamesAreCutInThePeerIDToSixtyThreeBytesOnCharacterBoundaries) {
    std::string peer;
    for (int i = 0; i < 20; ++i) {
        // One copy takes 18 bytes, as "Ä" needs two, so the whole peer ID is 360 bytes. With the
        // bundle, 63 bytes less the 10 of "3.2.1-sup-" and the 17 of the suffix leave 36, exactly
        // two copies.
        peer += "Wohnzimmer-Ärger-";
    }
    for (const auto& bundle : {kBundle, std::optional<std::string>()}) {
        const std::string name = LTServiceName::advertisedName("3.2.1", peer, bundle);
        EXPECT_LE(name.size(), 63u);
        // A UTF-8 character has at most four bytes, so backing up to a boundary gives away no more
        // than three of the 63.
        EXPECT_GE(name.size(), 60u) << "cut no further than a character boundary needs";
        EXPECT_TRUE(isValidUtf8(name)) << name;
        EXPECT_EQ(name.rfind("3.2.1-sup-Wohnzimmer-", 0), 0u) << name;
        if (bundle) {
            EXPECT_TRUE(name.ends_with("-lumentide.Orvo3D")) << name;
        }
    }
}

TEST(LTServiceName, ContextLineSplitsAtTheFirstHyphenOnly) {
    struct Case {
        const char* line;
        const char* version;
        const char* peer;
    };
    // A line without a hyphen is all version and no peer ID, and a trailing hyphen gives an empty
    // peer ID too.
    const Case cases[] = {
        {"1.5-My-Phone", "1.5", "My-Phone"},
        {"1.5-Studio", "1.5", "Studio"},
        {"Studio", "Studio", ""},
        {"1.5-", "1.5", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto context = LTServiceName::parseContext(c.line);
        EXPECT_EQ(context.version, c.version) << c.line;
        EXPECT_EQ(context.peerID, c.peer) << c.line;
    }
    EXPECT_EQ(LTServiceName::contextText("1.5", "Studio"), "1.5-Studio");
}

TEST(LTServiceName, BrowsedNamesGiveVersionSupportedVersionPeerAndApplication) {
    struct Case {
        const char* name;
        const char* version;
        const char* supported;
        const char* peer;
        std::optional<std::string> app;
    };
    // The first row carries only "lumentide.Orvo3D", not the full identifier searched for, so no
    // application is found and the bundle part stays in the peer ID. In "2.0-sup" the second
    // component serves as both supported version and peer ID. The last row has the identifier at
    // offset 0, with no hyphen to cut at.
    const Case cases[] = {
        {"3.2.1-sup-Studio-lumentide.Orvo3D", "3.2.1", "sup", "Studio-lumentide.Orvo3D", std::nullopt},
        {"1.0.2-sup-Studio-com.lumentide.Orvo3D", "1.0.2", "sup", "Studio", "com.lumentide.Orvo3D"},
        {"1.0.2-sup-My-Mac-com.lumentide.Orvo3D", "1.0.2", "sup", "My-Mac", "com.lumentide.Orvo3D"},
        {"2.0-sup-Studio", "2.0", "sup", "Studio", std::nullopt},
        {"2.0-sup", "2.0", "sup", "sup", std::nullopt},
        {"Studio", "Studio", "", "Studio", std::nullopt},
        {"com.lumentide.Orvo3D", "com.lumentide.Orvo3D", "", "com.lumentide.Orvo3D", "com.lumentide.Orvo3D"},
    };
    for (const Case& c : cases) {
        const auto browsed = LTServiceName::parseBrowsed(c.name);
        EXPECT_EQ(browsed.version, c.version) << c.name;
        EXPECT_EQ(browsed.supportedVersion, c.supported) << c.name;
        EXPECT_EQ(browsed.peerID, c.peer) << c.name;
        EXPECT_EQ(browsed.appBundleId, c.app) << c.name;
    }
}

} // namespace
