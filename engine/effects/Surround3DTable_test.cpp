// The 3D surround effect's tuning table: values clamped into their units' ranges, wrong types ignored, curves as
// long as their shortest array; the shipped table's layout; and the developer's test files, honoured only with
// the developer switch on.

#include "engine/effects/LTDataStore.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/Surround3DTable.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a curve in the table's own form. The lists may differ in length, which the shortest-array
// test uses, and the gains come last.
fnd::Value curve(std::vector<double> frequencies, std::vector<double> bandwidths, std::vector<double> gains) {
    auto array = [](const std::vector<double>& values) {
        fnd::Value a = fnd::Value::array();
        for (double v : values) {
            a.push_back(fnd::Value(v));
        }
        return a;
    };
    return fnd::Value{{"Frequency", array(frequencies)}, {"Bandwidth", array(bandwidths)}, {"Gain", array(gains)}};
}

// Wraps one entry as the whole channel list, so it is read back as entry 0 and the other eight
// keep their defaults.
fnd::Value tableWith(fnd::Value entry, double spatialBass = 1.0) {
    fnd::Value channels = fnd::Value::array();
    channels.push_back(std::move(entry));
    return fnd::Value{{"3DChannels", channels}, {"spatial_bass_multiple", spatialBass}};
}

// Most values lie beyond an end of their range and must land on that end. The strings given for
// "Azimuth_Stereo" and "EQ_Stereo" must instead leave an azimuth of 0 and a curve without bands.
TEST(Surround3DTable, ClampsEveryValueIntoItsUnitsRangeAndIgnoresWrongTypes) {
    const fnd::Value entry{{"Azimuth", 400.0},
                           {"Elavation", -95.0},
                           {"Gain", 30.0},
                           {"ReverbBlend", 150.0},
                           {"Occlusion", 5.0},
                           {"Obstruction", -300.0},
                           {"Azimuth_Stereo", "left"},
                           {"Gain_Stereo", -200.0},
                           {"EQ", curve({5, 30000, 1000}, {0.01, 9, 1}, {20, -20, 3})},
                           {"EQ_Stereo", "flat"}};
    const Surround3DTable table = Surround3DTable::fromValue(tableWith(entry));
    const Surround3DTable::Entry& e = table.entry(0);
    EXPECT_EQ(e.multichannel.azimuth, 180.0f);
    EXPECT_EQ(e.multichannel.elevation, -90.0f);
    EXPECT_EQ(e.multichannel.gain, 12.0f);
    EXPECT_EQ(e.multichannel.reverbBlend, 100.0f);
    EXPECT_EQ(e.occlusion, 0.0f);
    EXPECT_EQ(e.obstruction, -100.0f);
    EXPECT_EQ(e.stereo.azimuth, 0.0f) << "a string reads as absent";
    EXPECT_EQ(e.stereo.gain, -120.0f);
    // The first two bands are out of range in all three arrays, in opposite directions for the
    // gain; being out of range must not cost a band, so all three are counted.
    ASSERT_EQ(e.curve.bands, 3);
    EXPECT_EQ(e.curve.frequency[0], 20.0f);
    EXPECT_EQ(e.curve.frequency[1], 20000.0f);
    EXPECT_FLOAT_EQ(e.curve.bandwidth[0], 0.05f);
    EXPECT_EQ(e.curve.bandwidth[1], 5.0f);
    EXPECT_EQ(e.curve.gain[0], 12.0f);
    EXPECT_EQ(e.curve.gain[1], -12.0f);
    EXPECT_EQ(e.curveStereo.bands, 0);
    EXPECT_EQ(table.spatialBassMultiple(), 1.0);
    // Index 5 is a valid entry, but the list built here has only one element.
    EXPECT_EQ(table.entry(5).multichannel.gain, 0.0f) << "entries beyond the array read as zeros";
}

// Five frequencies and five bandwidths against three gains must give three bands. The other checks
// cover a table that is not a dictionary at all and the stereo mix, where 2 and -1 clamp to 1 and
// 0 and a string falls back to 0.
TEST(Surround3DTable, ACurveHasTheBandsOfItsShortestArray) {
    const Surround3DTable table = Surround3DTable::fromValue(
        tableWith(fnd::Value{{"EQ", curve({100, 200, 300, 400, 500}, {1, 1, 1, 1, 1}, {1, 2, 3})}}));
    EXPECT_EQ(table.entry(0).curve.bands, 3);
    EXPECT_EQ(Surround3DTable::fromValue(fnd::Value("nonsense")).entry(0).curve.bands, 0);
    const Surround3DStereoMix mix =
        Surround3DStereoMix::fromValue(fnd::Value{{"left_front", 2.0}, {"right_front", -1.0}, {"center", "loud"}});
    EXPECT_EQ(mix.leftFront, 1.0f);
    EXPECT_EQ(mix.rightFront, 0.0f);
    EXPECT_EQ(mix.center, 0.0f);
}

// The shipped table: fronts near +-30 degrees, surrounds near +-110, sides near +-90, the centre ahead, every
// speaker within a metre, gentle curves and little occlusion.
TEST(Surround3DTable, TheShippedTablePlacesTheSpeakersAroundTheHead) {
    const Surround3DTable table =
        Surround3DTable::fromValue(LTDataStore::dataStore().dataValuesforRenderingUnit3WithplistName());
    struct Expect {
        int entry;
        float azimuth;
    };
    // Entries 4 and 5, the tweeter and the woofer, are left out of these checks. Negative azimuths
    // are to the left.
    for (const Expect& x : {Expect{0, -30}, Expect{1, -110}, Expect{2, 30}, Expect{3, 110}, Expect{6, 0},
                            Expect{7, -90}, Expect{8, 90}}) {
        const Surround3DTable::Entry& e = table.entry(x.entry);
        // The tolerance is in degrees, so the left surround may sit anywhere from -120 to -100.
        EXPECT_NEAR(e.multichannel.azimuth, x.azimuth, 10) << x.entry;
        EXPECT_LE(e.multichannel.distance, 1.0f) << x.entry;
        EXPECT_GT(e.multichannel.distance, 0.0f) << x.entry;
        EXPECT_GE(e.occlusion, -3.0f) << x.entry;
        EXPECT_EQ(e.curve.bands, 5) << x.entry;
        for (int k = 0; k < e.curve.bands; ++k) {
            EXPECT_LE(std::fabs(e.curve.gain[size_t(k)]), 6.0f) << x.entry;
        }
        // The two-channel placement and curve are checked for the fronts and surrounds only.
        if (x.entry <= 3) {
            EXPECT_NEAR(e.stereo.azimuth, x.azimuth, 10) << x.entry;
            EXPECT_EQ(e.curveStereo.bands, 5) << x.entry;
        }
    }
    EXPECT_GT(table.spatialBassMultiple(), 0.0);
}

// Gives each test a temporary home with a Music folder and freshly reset user defaults. The
// defaults are reset again at the end, so a switch turned on in one test does not reach the next.
class DeveloperTable : public testing::Test {
protected:
    DeveloperTable() {
        fnd::UserDefaults::resetStandardUserDefaults();
        (void)fnd::FileSystem::createDirectories(home.path() + "/Music");
    }
    // Runs before the member home is destroyed, so the defaults are reset while the temporary
    // folder still exists.
    ~DeveloperTable() override { fnd::UserDefaults::resetStandardUserDefaults(); }
    void write(const std::string& name, const fnd::Value& value) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(
            home.path() + "/Music/" + name, *fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml)));
    }

    fnd::test::TemporaryHome home;
};

// Takes one effect through three states, calling lt_initializeParameters after each change so that
// the table is read anew. Only one condition changes at a time: first TestMode is off with the
// switch on, then both are on, then the switch alone goes off.
TEST_F(DeveloperTable, TheTestTableReplacesTheShippedOneOnlyInTestModeWithTheSwitchOn) {
    // -45 can't be mistaken for the shipped value, which the test above holds within 10 degrees of
    // -30. The gain of 40 is above the limit, to show that a test file is clamped to 12 as well.
    const fnd::Value replacement = tableWith(fnd::Value{{"Azimuth", -45.0}, {"Gain", 40.0}});
    write("Zizozo.plist", fnd::Value{{"TestMode", false}, {"SurroundProperties", replacement}});
    fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, true);
    OrvoMac3DEffect effect;
    effect.lt_initializeParameters();
    EXPECT_NE(effect.table().entry(0).multichannel.azimuth, -45.0f) << "TestMode false is ignored";

    write("Zizozo.plist", fnd::Value{{"TestMode", true}, {"SurroundProperties", replacement}});
    effect.lt_initializeParameters();
    EXPECT_EQ(effect.table().entry(0).multichannel.azimuth, -45.0f);
    EXPECT_EQ(effect.table().entry(0).multichannel.gain, 12.0f) << "clamped like the shipped table";

    // The file on disk still says TestMode true, so the return to the shipped table is due to the
    // switch alone.
    fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, false);
    effect.lt_initializeParameters();
    EXPECT_NE(effect.table().entry(0).multichannel.azimuth, -45.0f) << "production never reads the test file";
}

} // namespace
