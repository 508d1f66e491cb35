/*
 * Checks the catalogue against a table that repeats every code as plain text, so that a mistyped
 * character in either place makes a test fail. One parameterized test runs once for each row, and
 * a separate test holds together the descriptions that must be equal. A new catalogue function
 * needs a row of its own, because nothing here finds it by itself.
 */
#include "engine/units/LTAudioComponentDescription.h"

#include "platform/audio/units/FourCC.h"

#include <gtest/gtest.h>

namespace {

using D = LTAudioComponentDescription;

// One expected description. The codes are kept as text and packed only in the test body, which
// leaves the table readable beside the catalogue.
struct Row {
    const char* name;
    // A pointer to the static catalogue function, called when the test runs and not while the
    // table is built.
    au::ComponentDescription (*make)();
    const char* type;
    const char* subtype;
    // Written out rather than taken from the platform's constant, so a change of that constant
    // would show up as well.
    const char* manufacturer;
    uint32_t flagsMask;
};

// Needs no setup, because the catalogue keeps no state.
class Catalogue : public ::testing::TestWithParam<Row> {};

TEST_P(Catalogue, DescribesItsUnit) {
    const Row& row = GetParam();
    // Called through the row's pointer; the fields are then compared one by one, so a failure
    // names the field that differs.
    const au::ComponentDescription d = row.make();
    EXPECT_EQ(d.componentType, au::fourcc(row.type));
    EXPECT_EQ(d.componentSubType, au::fourcc(row.subtype));
    EXPECT_EQ(d.componentManufacturer, au::fourcc(row.manufacturer));
    // Not a column of the table, because the expected value is 0 for every row.
    EXPECT_EQ(d.componentFlags, 0u);
    EXPECT_EQ(d.componentFlagsMask, row.flagsMask);
}

// The last argument turns a row's name into the test's name. GoogleTest requires such names to be
// unique and made of letters, digits or underscores, so a new row must not use spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(
    AllRows, Catalogue,
    ::testing::Values(Row{"CustomEqualizer", &D::getCustomEqualizerDescription, "aufx", "lteq", "ltov", 0},
                      Row{"Varispeed", &D::getVarispeedComponentDescription, "aufc", "vari", "appl", 2},
                      Row{"GraphicEQ", &D::getGraphicEQDescription, "aufx", "greq", "appl", 2},
                      Row{"Equalizer", &D::getEqualizerDescription, "aufx", "nbeq", "appl", 2},
                      Row{"Multiband", &D::getMultibandDescription, "aufx", "mcmp", "appl", 2},
                      Row{"Mixer3D", &D::get3DComponentDescription, "aumx", "3dmx", "appl", 2},
                      Row{"StereoMixer", &D::stereoChanneMixerComponentDescription, "aumx", "smxr", "appl", 0},
                      Row{"MultiChannelMixer", &D::multiChannelMixerComponentDescription, "aumx", "mcmx", "appl", 0},
                      Row{"Custom3D", &D::getCustom3DComponentDescription, "aufx", "OV3D", "LTPL", 0},
                      Row{"Splitter", &D::getSplitterComponentDescription, "aufc", "splt", "appl", 2},
                      Row{"Merger", &D::getMergerComponentDescription, "aufc", "merg", "appl", 2},
                      Row{"FormatConverter", &D::getFormatConverterComponentDescription, "aufc", "conv", "appl", 2},
                      Row{"RemoteOutput", &D::getRemoteOutputDescription, "auou", "def ", "appl", 0},
                      Row{"GenericOutput", &D::getGenericOutputDescription, "auou", "genr", "appl", 2},
                      Row{"FilePlayer", &D::getFileComponentDescription, "augn", "afpl", "appl", 0},
                      Row{"GainLift", &D::getGainLiftComponentDescription, "aufx", "lto1", "ltov", 2},
                      Row{"PolarityFlip", &D::getPolarityFlipComponentDescription, "aufx", "lto2", "ltov", 2},
                      Row{"DRC", &D::getDRCComponentDescription, "aufx", "dcmp", "appl", 2},
                      Row{"Pitch", &D::getPitchComponentDescription, "aufx", "tmpt", "appl", 2},
                      Row{"Spatial", &D::getSpatialComponentDescription, "aufx", "mrev", "appl", 2},
                      Row{"LowPass", &D::getLowPassDescription, "aufx", "lpas", "appl", 2},
                      Row{"HighPass", &D::getHighPassDescription, "aufx", "hpas", "appl", 2},
                      Row{"Reverb", &D::getReverbComponentDescription, "aufx", "mrev", "appl", 2},
                      Row{"Limiter", &D::getLimiterComponentDescription, "aufx", "lmtr", "appl", 2},
                      Row{"Delay", &D::getDelayComponentDescription, "aufx", "dely", "appl", 2},
                      Row{"DynamicProcessor", &D::getDynamicProcessorComponentDescription, "aufx", "dcmp", "appl", 2},
                      Row{"MultiBandCompressor", &D::getMultiBandCompressorComponentDescription, "aufx", "mcmp", "appl",
                          2}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain test beside the parameterized ones. The table alone would still pass if both a function
// and its row were changed, leaving its twin behind; these comparisons catch that.
TEST(Catalogue, SharedPlatformUnitsHaveOneDescription) {
    EXPECT_EQ(D::getMultibandDescription(), D::getMultiBandCompressorComponentDescription());
    EXPECT_EQ(D::getSpatialComponentDescription(), D::getReverbComponentDescription());
    EXPECT_EQ(D::getDRCComponentDescription(), D::getDynamicProcessorComponentDescription());
    // The first character is the most significant byte.
    EXPECT_EQ(D::getGraphicEQDescription().componentType, 0x61756678u);
}

} // namespace
