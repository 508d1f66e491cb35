/*
 * Checks archiving, the application version and the device dictionary of OVConstants. Archive
 * failures are provoked with unreadable bytes and with an archive of ArchivedWidget, a class
 * defined here for that purpose. The dictionary tests control their sources: bundle data through
 * an Info.plist in a TemporaryHome, system facts through OVSettingsEnvironment, and the region and
 * language through LocaleOverride.
 */
#include "app/settings/OVConstants.h"

#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using settings::test::TemporaryHome;

// An archived object of a class of its own, which a plain-value reading must refuse.
class ArchivedWidget : public fnd::KeyedArchive::Codable {
public:
    // Must be the same name that the test passes to registerClass().
    std::string archiveClassName() const override { return "OVTestWidget"; }
    void encode(fnd::KeyedArchive::Encoder& coder) const override { coder.encodeInt("size", 3); }
    static std::shared_ptr<ArchivedWidget> decode(fnd::KeyedArchive::Decoder&) {
        return std::make_shared<ArchivedWidget>();
    }
};

// Sets LC_ALL for one scope.
class LocaleOverride {
public:
    explicit LocaleOverride(const char* locale) {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid afterwards.
        if (const char* current = std::getenv("LC_ALL")) {
            previous_ = current;
        }
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleOverride() {
        // A variable that was not set before is removed again rather than left as an empty text,
        // which would be a different state.
        if (previous_) {
            setenv("LC_ALL", previous_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    std::optional<std::string> previous_;
};

TEST(OVConstantsTest, ArchivingRoundTripsPlainValues) {
    // Mixes text, fractional and whole numbers, a boolean and a date inside nested containers, so
    // a type lost on the way would show in the comparison.
    const fnd::Value value{{"name", "Rock"}, {"gains", fnd::Array{1.5, -2, 0}}, {"on", true}, {"when", fnd::Date(1e8)}};
    std::optional<fnd::Data> archive = OVConstants::archiveObject(value);
    ASSERT_TRUE(archive);
    EXPECT_EQ(OVConstants::unarchiveObject(*archive), value);
}

TEST(OVConstantsTest, UnarchivingIsAlwaysCheckedAndLogsOneLinePerFailure) {
    fnd::LogCapture log;
    const fnd::Data garbage = {0x62, 0x70, 0x6c, 0x69, 0x13, 0x37, 0x00, 0xff};
    EXPECT_FALSE(OVConstants::unarchiveObject(garbage));
    // ASSERT rather than EXPECT, since the next line indexes the first entry.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message.rfind("unarchive Error: ", 0), 0u);

    // The class is registered first, so the refusal below cannot be put down to an unknown name:
    // even a class that could be decoded is turned away.
    fnd::KeyedArchive::registerClass<ArchivedWidget>("OVTestWidget");
    fnd::Expected<fnd::Data> widget = fnd::KeyedArchive::archivedData(ArchivedWidget());
    ASSERT_TRUE(widget.ok());
    // Leaves the first failure out of the count, so the 1 below belongs to the widget alone.
    log.clear();
    EXPECT_FALSE(OVConstants::unarchiveObject(*widget)) << "archives of other classes are refused";
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST(OVConstantsTest, AppVersionComesFromTheMainBundle) {
    {
        // This home has no Info.plist, so the version is empty, yet the dictionary still carries
        // its key. The inner block ends this home before the next one is made.
        TemporaryHome home;
        EXPECT_EQ(OVConstants::appVersion(), "");
        EXPECT_EQ(OVConstants::deviceInfoDictionary().at("ApplicationVersion"), fnd::Value(""));
    }
    TemporaryHome home;
    fnd::Value info{{"CFBundleIdentifier", "com.lumentide.Orvo3D"}, {"CFBundleShortVersionString", "3.4.1"}};
    auto plist = fnd::PropertyList::encode(info, fnd::PropertyList::Format::Xml);
    ASSERT_TRUE(plist.ok());
    // The main bundle is read from the home's bundle folder, so writing this file is what supplies
    // the version and identifier.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home.bundlePath() + "/Info.plist", *plist).ok());
    EXPECT_EQ(OVConstants::appVersion(), "3.4.1");
    EXPECT_EQ(OVConstants::deviceInfoDictionary().at("ApplicationId"), fnd::Value("com.lumentide.Orvo3D"));
}

TEST(OVConstantsTest, DeviceInfoDictionaryHoldsItsTenKeys) {
    TemporaryHome home;
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        return OVSettingsEnvironment::OperatingSystemVersion{15, 2, 1};
    });
    OVSettingsEnvironment::setMacSerialNumber([] { return std::string("SERIAL-1"); });
    OVSettingsEnvironment::setHardwareModel([] { return std::string("Model 9,1"); });

    // Set before the call, because the dictionary reads the current locale each time it is built.
    LocaleOverride german("de_DE.UTF-8");
    fnd::Dictionary info = OVConstants::deviceInfoDictionary();
    EXPECT_EQ(info.size(), 10u);
    EXPECT_EQ(info["MacSerialNumber"], fnd::Value("SERIAL-1"));
    EXPECT_EQ(info["DeviceModel"], fnd::Value("Model 9,1"));
    EXPECT_EQ(info["OSName"], fnd::Value("OSX"));
    // 15 * 100 + 2; the patch number 1 from above leaves no trace.
    EXPECT_EQ(info["OSVersion"], fnd::Value(1502));
    EXPECT_TRUE(info["TimeZone"].isInteger());
    EXPECT_EQ(info["CountryCode"], fnd::Value("DE"));
    // The country name is English even under a German locale.
    EXPECT_EQ(info["CountryName"], fnd::Value("Germany"));
    EXPECT_EQ(info["LanguageCode"], fnd::Value("de"));

    // Laid over the German override in the same scope. Destruction runs in reverse, so this one
    // first restores the German value and the other then restores the original.
    LocaleOverride plain("C");
    // With the installed functions gone, serial number and version fall back to empty and 0, while
    // the dictionary keeps its ten keys.
    OVSettingsEnvironment::reset();
    info = OVConstants::deviceInfoDictionary();
    EXPECT_EQ(info.size(), 10u);
    EXPECT_EQ(info["CountryCode"], fnd::Value(""));
    EXPECT_EQ(info["CountryName"], fnd::Value(""));
    EXPECT_EQ(info["MacSerialNumber"], fnd::Value(""));
    EXPECT_EQ(info["OSVersion"], fnd::Value(0));
}

} // namespace
