/*
 * Checks the reverb effect by comparing all fourteen parameters of a loaded unit with the presets
 * the effect holds. The tests cover the choice of room, the two ways a mix reaches unit parameter
 * 0, and the developer's file with its switch off and on. Expected values come from the effect's
 * own table where possible, so a retuned preset need not break them.
 */
#include "engine/effects/OrvoReverbEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using effectstest::EffectRig;

std::array<float, 14> unitValues(EffectRig<OrvoReverbEffect>& rig) {
    std::array<float, 14> values{};
    for (uint32_t i = 0; i < 14; ++i) {
        values[i] = rig.unitParameter(i);
    }
    return values;
}

// Reads the raw table values without the cutting and clamping of the effect, so a comparison with
// unitValues() also shows that neither step altered the preset.
std::array<float, 14> presetOf(const OrvoReverbEffect& effect, const std::string& room) {
    std::array<float, 14> values{};
    for (uint32_t i = 0; i < 14; ++i) {
        values[i] = static_cast<float>(effect.parameterInfo()[room][std::to_string(i)].doubleValue());
    }
    return values;
}

TEST(Reverb, RoomsSelectTheirPresetsAndOneAndNineAreTheSmallRoom) {
    const struct {
        float room;
        const char* key;
    } table[] = {{1, "SmallRoom"},  {9, "SmallRoom"}, {0, "SmallRoom"},
                 {2, "MediumRoom"}, {6, "Cathedral"}, {7.8f, "Plate"}};
    EffectRig<OrvoReverbEffect> rig;
    rig.load();
    EXPECT_EQ(rig.effect->unitType(), 13);
    EXPECT_EQ(rig.effect->valueForParameterId(0), 1.0f) << "a fresh effect plays the small room";
    for (const auto& row : table) {
        // The cast drops the fraction just as the effect does: 7.8 becomes 7, which is "Plate".
        EXPECT_EQ(OrvoReverbEffect::parameterInfoKeyForRoomType(int64_t(row.room)), row.key);
        rig.effect->setValueForParameter(row.room, 0);
        EXPECT_EQ(unitValues(rig), presetOf(*rig.effect, row.key)) << row.room;
    }
    // Seven rooms, each inside the unit's ranges (the effect would clamp them otherwise).
    EXPECT_EQ(rig.effect->parameterInfo().asDictionary()->size(), 7u);
    EXPECT_EQ(rig.effect->minimumValues().size(), 14u);
}

TEST(Reverb, MixesAreWholePercentsAndParameterOneSetsTheCurrentRoomsMixAlone) {
    EffectRig<OrvoReverbEffect> rig;
    rig.load();
    fnd::Value info = rig.effect->parameterInfo();
    // Fractions close to the next whole number tell cutting from rounding: 35.9 has to arrive as
    // 35 and not 36.
    info.asDictionary()->at("SmallRoom").asDictionary()->at("0") = fnd::Value(35.9);
    info.asDictionary()->at("SmallRoom").asDictionary()->at("1") = fnd::Value(60.7);
    // This only stores the presets; the room has to be set again, even to the same number, before
    // the unit receives them.
    rig.effect->setParameterInfo(info);
    rig.effect->setValueForParameter(1.0f, 0);
    EXPECT_EQ(rig.unitParameter(0), 35.0f);
    EXPECT_EQ(rig.unitParameter(1), 60.0f);

    // Room 1 is current, so 42 is used and the 70 for room 3 is ignored. Unit parameter 1 keeps
    // the 60 from the preset, since the mix path writes parameter 0 alone.
    rig.effect->setCustomValue(std::any(fnd::Value{{"1", 42.0}, {"3", 70.0}}), 1);
    EXPECT_EQ(rig.effect->valueForParameterId(1), 42.0f);
    EXPECT_EQ(rig.unitParameter(0), 42.0f);
    EXPECT_EQ(rig.unitParameter(1), 60.0f);
    rig.effect->setValueForParameter(4.0f, 0);
    EXPECT_EQ(rig.effect->valueForParameterId(1), 0.0f) << "no mix stored for the chamber";
}

class ReverbDeveloperFile : public testing::Test {
protected:
    ReverbDeveloperFile() {
        fnd::UserDefaults::resetStandardUserDefaults();
        (void)fnd::FileSystem::createDirectories(home.path() + "/Music");
    }
    // Clears the developer switch so that it cannot leak into later tests. The temporary home is a
    // member and so is destroyed only after this body has run.
    ~ReverbDeveloperFile() override { fnd::UserDefaults::resetStandardUserDefaults(); }
    void write(const fnd::Value& rooms) {
        EXPECT_TRUE(
            fnd::FileSystem::writeAtomically(home.path() + "/Music/ReverbParams.plist",
                                             *fnd::PropertyList::encode(rooms, fnd::PropertyList::Format::Xml)));
    }

    // Members are constructed before the constructor's body, so the temporary home is already in
    // place when the folder is created.
    fnd::test::TemporaryHome home;
};

TEST_F(ReverbDeveloperFile, OverridesOnlyWithTheSwitchOnAndStaysInsideTheUnitsRanges) {
    // 150 and 9.0 lie above the unit's ranges and must come back as the upper limits, 100 and
    // 0.15; 0.02 lies inside and must pass unchanged.
    write(fnd::Value{{"SmallRoom", fnd::Value{{"dry_wet_mix", 150.0}, {"small_size", 0.02}, {"large_size", 9.0}}}});
    EffectRig<OrvoReverbEffect> rig;
    rig.load();
    const auto preset = presetOf(*rig.effect, "SmallRoom");
    EXPECT_EQ(unitValues(rig), preset) << "switch off: the file is not read";

    fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, true);
    // The switch alone changes nothing in the unit; setting the room again makes the effect read
    // its values anew, now from the file.
    rig.effect->setValueForParameter(1.0f, 0);
    EXPECT_EQ(rig.unitParameter(0), 100.0f);
    EXPECT_FLOAT_EQ(rig.unitParameter(2), 0.02f);
    EXPECT_FLOAT_EQ(rig.unitParameter(3), 0.15f);
    // A room the file lacks: every value 0, raised to the unit's minimum where 0 is out of range.
    rig.effect->setValueForParameter(6.0f, 0);
    au::ParameterInfo info;
    for (uint32_t i = 0; i < 14; ++i) {
        ASSERT_EQ(rig.harness.unit().getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, i, info),
                  au::kNoErr);
        EXPECT_EQ(rig.unitParameter(i), std::max(0.0f, info.minValue)) << i;
    }
}

} // namespace
