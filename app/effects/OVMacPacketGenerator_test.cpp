/*
 * Pins down the bytes, keys and number texts of the packets sent to the phone. The sample builders
 * at the top feed one table of packets, and the first test compares each payload with a stored
 * golden file, then parses it again to check the wrapper. The remaining tests cover ground that
 * golden files show poorly: exact key names with value types, the shortest float decimals, and the
 * refusal of non-finite numbers. The golden files are shared state on disk, so a run with the
 * update variable set must come before a comparing run whenever the format changes on purpose.
 */
#include "app/effects/OVMacPacketGenerator.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using G = OVMacPacketGenerator;

// Golden files are found from this source file's own location, so the test does not depend on the
// directory it is started from.
std::filesystem::path goldenPath(const std::string& name) {
    std::filesystem::path source(__FILE__);
    // Builds with a ccache base folder name sources relative to the build folder.
    if (source.is_relative()) {
        // A relative source path needs a base. The program's link target is cut back twice, so a
        // binary at build/bin/tests gives build, and the relative path is joined to that. The link
        // exists only where Linux's /proc is mounted.
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    }
    return source.parent_path() / "testdata" / "remote" / name;
}

// Compares with the file in testdata/remote/; ORVO_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const fnd::Data& payload) {
    const std::string actual(payload.begin(), payload.end());
    const std::filesystem::path path = goldenPath(name);
    // Only the variable's presence counts: setting it to 0 also rewrites the files.
    if (std::getenv("ORVO_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends untouched, and the temporary stream is flushed and closed at
        // the end of this statement.
        std::ofstream(path, std::ios::binary) << actual;
        // Nothing is compared in an update run, but the caller's checks of type and wrapper still
        // run.
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // A fatal assertion leaves only this helper. The calling test goes on with its next check, so
    // one run can report several absent files.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

// A payload that does not parse gives a default Value, so the caller's expectations fail instead
// of an error being dereferenced.
fnd::Value decoded(const OVRemotePacket& packet) {
    fnd::Expected<fnd::Value> value = fnd::Json::parse(packet.packetInformation);
    return value ? *value : fnd::Value();
}

// The two flags are easy to swap: the first says whether the player is playing, the last whether
// it is installed.
fnd::Value player(const char* identifier, bool playing, const char* title, bool installed) {
    return fnd::Value{{G::kPlayerIdentifierKey, identifier},
                      {G::kIsPlayingKey, playing},
                      {G::kTrackTitleKey, title},
                      {G::kIsInstalledKey, installed}};
}

fnd::Value samplePlayers() {
    return fnd::Value(fnd::Array{player("com.lumentide.Orvo3DPlayer", true, "Blue in Green", true),
                                 player("org.videolan.vlc", false, "", true),
                                 player("com.spotify.client", false, "", false)});
}

// Gains such as 3.0 and -1.5 are exact in both float and double, so their text does not hang on
// how they were converted.
fnd::Value samplePreset() {
    return fnd::Value{{"PresetIdentifier", "rock"},
                      {"PresetDisplayName", "Rock"},
                      {"PresetDetails", fnd::Value(fnd::Array{fnd::Value(3.0), fnd::Value(-1.5)})},
                      {"PresetType", 0}};
}

fnd::Value sampleEngineState() {
    return fnd::Value{{G::kOrvoActiveKey, true},
                      {G::kMaxOrvoVolumeKey, G::floatNumber(2.0f)},
                      {G::kMinOrvoVolumeKey, G::floatNumber(1.0f)},
                      {G::kCurrentOrvoVolumeKey, 1.35},
                      {G::kCurrentMacVolumeKey, G::floatNumber(0.6f)},
                      {G::kMacVolumeMuteStateKey, false},
                      {G::kRunningPlayersKey, samplePlayers()},
                      {G::kOrvoDeviceInstalledKey, 1},
                      {G::kNumberOfEqualizerBandsKey, 10},
                      {G::kConnectedAppIdentifierKey, "com.lumentide.Orvo3D"}};
}

// The expected type is a literal number in the table, not the generator's constant, so changing a
// constant makes the test fail.
struct PacketCase {
    const char* golden;
    int64_t type;
    std::optional<OVRemotePacket> packet;
};

// Every packet the computer sends, in the exact bytes the phone receives.
std::vector<PacketCase> everyPacket() {
    // A new packet needs a row here and a golden file of the same name. The effect parameter has
    // two rows because its id key is present only when the id is not empty.
    return {
        {"type15_engine_state.json", 15, G::packetForNotifyingAudioEngineState(sampleEngineState())},
        {"type16_equalizer_bands.json", 16, G::packetForNotifyingEqualizerBandsStateChange(31)},
        {"type16_equalizer_state.json", 16, G::packetForNotifyingEquilizerStateChange(true)},
        {"type16_orvo_state.json", 16, G::packetForNotifyingOrvoStateChange(false)},
        {"type16_preset.json", 16, G::packetForNotifyingPresetChange(samplePreset())},
        {"type16_orvo_volume.json", 16, G::packetForNotifyingOrvoVolumeChange(1.7f)},
        {"type16_device_profile.json", 16, G::packetForNotifyingDeviceProfileMinValueChange(1.0f, 2.5f, 1.1f)},
        {"type16_preset_list.json", 16,
         G::packetForNotifyingPresetListChange(fnd::Value{{"RemovedPreset", samplePreset()}})},
        {"type16_mac_volume.json", 16, G::packetForNotifyingMacVolumeChange(0.3f)},
        {"type16_mac_mute.json", 16, G::packetForNotifyingMacMuteStateChange(true)},
        {"type16_playthrough.json", 16, G::packetForNotifyingOrvoPlaythroughStateChange(true)},
        {"type16_airplay.json", 16, G::packetForNotifyingAirplayStateChange(false)},
        {"type16_facetime.json", 16, G::packetForNotifyingFaceTimeStateChange(true)},
        {"type16_player_list.json", 16, G::packetForNotifyingPlayerListChange(samplePlayers())},
        {"type16_audio_power_level.json", 16, G::packetForNotifyingAudioPowerLevel(0.25f)},
        {"type16_effect_state.json", 16, G::packetForNotifyingAudioEffectState(true, "Ambience")},
        {"type16_effect_parameter.json", 16,
         G::packetForNotifyingAudioEffectParameterChange(0.4f, "", 1.0f, 0.0f, "Clarity")},
        {"type16_effect_parameter_with_id.json", 16,
         G::packetForNotifyingAudioEffectParameterChange(-3.5f, "12", 12.0f, -12.0f, "BandAdjustment")},
        {"type16_power_state.json", 16, G::packetForNotifyingOrvoPowerStateChange(true)},
        {"type16_3d_state.json", 16, G::packetForNotifyingOrvo3DStateChange(false)},
        {"type16_3d_intensity.json", 16, G::packetForNotifyingOrvo3DIntensityValueChange(0.55f)},
        {"type16_3d_fullbass.json", 16, G::packetForNotifyingOrvo3DFullValueChange(0.9f)},
        {"type16_headphone.json", 16, G::packetForNotifyingShouldShowHeadphoneChange(true, false)},
        {"type18_player_info.json", 18, G::packetForNotifyingPlayerInfo(samplePlayers())},
        {"type19_band_summary.json", 19, G::packetForNotifyingLowBands(3, 4, 3)},
        {"type20_preview_ended.json", 20, G::packetForNotifyingPreviewEnded(fnd::Value{{"PreviewIdentifier", "p1"}})},
    };
}

TEST(OVMacPacketGenerator, EveryPacketMatchesItsGoldenBytesInsideTheWrapper) {
    for (const PacketCase& c : everyPacket()) {
        SCOPED_TRACE(c.golden);
        // Must come before the dereferences below. A failure here ends the whole test, so later
        // rows are neither compared nor, in an update run, rewritten.
        ASSERT_TRUE(c.packet.has_value());
        EXPECT_EQ(c.packet->packetType, c.type);
        expectGolden(c.golden, c.packet->packetInformation);
        // The phone unwraps every packet, the array of type 18 included.
        const fnd::Value outer = decoded(*c.packet);
        ASSERT_TRUE(outer.isDictionary());
        // Together with the next check this proves that the wrapper key is the only one at the top
        // level.
        EXPECT_EQ(outer.size(), 1u);
        EXPECT_TRUE(outer.contains(G::kRemoteContextInfoKey));
    }
}

// The expected keys are spelled out as literals, so a changed key constant is caught here even if
// the golden files were rewritten along with it.
TEST(OVMacPacketGenerator, ExactKeysAndTypesThePhoneReads) {
    struct Case {
        std::optional<OVRemotePacket> packet;
        fnd::Value context;
    };
    const Case cases[] = {
        // The playthrough notice says "OrvoDeviceInstalled" with a boolean, where the engine state has an integer.
        {G::packetForNotifyingOrvoPlaythroughStateChange(true), fnd::Value{{"OrvoDeviceInstalled", true}}},
        {G::packetForNotifyingEquilizerStateChange(false), fnd::Value{{"EquivalizerActive", false}}},
        {G::packetForNotifyingEqualizerBandsStateChange(10), fnd::Value{{"NumberOfEqualizerBands", 10}}},
        {G::packetForNotifyingLowBands(1, 2, 3), fnd::Value{{"lb", 1}, {"mb", 2}, {"hb", 3}}},
        // No parameter id: four keys; with one: five.
        {G::packetForNotifyingAudioEffectParameterChange(0.5f, "", 1.0f, 0.0f, "DRC"),
         fnd::Value{{"AudioEffectParamValue", 0.5},
                    {"AudioEffectMaximumValue", 1.0},
                    {"AudioEffectMinimumValue", 0.0},
                    {"AudioEffectIdentifier", "DRC"}}},
        {G::packetForNotifyingAudioEffectParameterChange(0.5f, "11", 1.0f, 0.0f, "BandAdjustment"),
         fnd::Value{{"AudioEffectParamValue", 0.5},
                    {"AudioEffectMaximumValue", 1.0},
                    {"AudioEffectMinimumValue", 0.0},
                    {"AudioEffectIdentifier", "BandAdjustment"},
                    {"AudioEffectParameterId", "11"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.packet.has_value());
        const fnd::Value context = decoded(*c.packet)[G::kRemoteContextInfoKey];
        // Equality of the whole dictionary also catches surplus keys, such as a parameter id sent
        // although it was empty.
        EXPECT_EQ(context, c.context) << context.description();
        for (const auto& [key, value] : *c.context.asDictionary()) {
            // Types are checked separately so that true and 1, or 1 and 1.0, cannot pass for each
            // other, whatever equality makes of them.
            EXPECT_EQ(context[key].type(), value.type()) << key;
        }
    }
}

TEST(OVMacPacketGenerator, FloatsTravelAsTheirShortestSinglePrecisionDecimal) {
    struct Case {
        float value;
        const char* text;
    };
    // One third needs eight digits to come back as the same float, whereas 0.7 needs one. The
    // other rows cover a negative number, whole numbers that keep their ".0", exponents in both
    // directions and the largest finite float.
    const Case cases[] = {{0.7f, "0.7"},   {0.1f, "0.1"},         {1.0f / 3.0f, "0.33333334"}, {-6.5f, "-6.5"},
                          {2.0f, "2.0"},   {1e-7f, "1e-07"},      {3.4028235e38f, "3.4028235e+38"},
                          {0.0f, "0.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<OVRemotePacket> packet = G::packetForNotifyingMacVolumeChange(c.value);
        ASSERT_TRUE(packet.has_value());
        const std::string text(packet->packetInformation.begin(), packet->packetInformation.end());
        // The line break directly after the number pins its end: without it, a search for 0.1
        // would also accept 0.10000000149011612. It can follow directly because the volume is the
        // context's only entry, so no comma comes between.
        EXPECT_NE(text.find(std::string("\"CurrentMacVolume\": ") + c.text + "\n"), std::string::npos) << text;
        // The phone's float reading gives back exactly the computer's value.
        const double read = decoded(*packet)[G::kRemoteContextInfoKey][G::kCurrentMacVolumeKey].doubleValue();
        // Exact comparison is intended, since the decimal must lead back to the very same float.
        EXPECT_EQ(static_cast<float>(read), c.value);
    }
}

TEST(OVMacPacketGenerator, NonFiniteValuesBuildNoPacket) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad) {
        EXPECT_FALSE(G::packetForNotifyingOrvoVolumeChange(value).has_value());
        // Only the maximum is bad here: a single value that cannot be encoded stops the whole
        // packet.
        EXPECT_FALSE(G::packetForNotifyingAudioEffectParameterChange(0.5f, "", value, 0.0f, "Pitch").has_value());
        // Here the value enters through a dictionary made by the caller, so the refusal must also
        // hold for contexts built outside the generator.
        EXPECT_FALSE(G::packetForNotifyingAudioEngineState(fnd::Value{{"CurrentOrvoVolume", value}}).has_value());
    }
}

} // namespace
