/*
 * Drives the effects panel's view models against a real active effect list and checks what they
 * read, what they write and whom they call back. Changes enter either through a view model's
 * setters or as hand-posted action notices, and the tests then look at the callbacks, the stored
 * values or the log of writes. The fixture builds one profile for each test, and its recording
 * services replace the effect-value action with one that logs, stores and announces. Expectations
 * are checked right after a post, so they rely on notices being delivered before the post returns.
 */
#include "app/effectspanels/OVEffectsVM.h"

#include "app/effects/OVPitchEffect.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVPitchModel.h"
#include "app/effectspanels/testsupport/EffectsPanelsTest.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using effectspanels::test::EffectsPanelsTest;

constexpr const char* kPitch = oveffects::kPitchIdentifier;
constexpr const char* kDrc = oveffects::kDrcIdentifier;
constexpr const char* kSurround = oveffects::kSurroundSoundIdentifier;

// Equality allows for float rounding within 1e-5, because gains pass through stored settings and
// pitch sums before they are compared. The identifier must match exactly. Having the operator lets
// whole vectors of changes be compared in one expectation, which checks their order and number as
// well.
struct ValueChange {
    float value;
    std::string identifier;
    bool operator==(const ValueChange& other) const {
        return std::fabs(value - other.value) < 1e-5f && identifier == other.identifier;
    }
};

// Imitates the notice of an executed action without running one. The executor travels as the
// integer of its address, so a test may pass a view model, the address of a plain int, or null for
// a change that none of the view models here made.
void postAction(int64_t type, const void* executor, std::optional<fnd::Value> identifier = std::nullopt) {
    fnd::Value userInfo{{"OVActionEventType", type},
                        {"EffectExecutor", static_cast<int64_t>(reinterpret_cast<uintptr_t>(executor))}};
    // Without an identifier the key is left out altogether rather than set to a null value, which
    // lets a test cover notices that name no effect. The value may be a single string or an array
    // of them.
    if (identifier) {
        userInfo.set("EffectIdentifier", *identifier);
    }
    fnd::NotificationCenter::defaultCenter().post("OVActionExecutedNotification", nullptr, std::move(userInfo));
}

// A profile with every tile's effect and 3D surround: night mode and pitch on, night mode exclusive with spatial
// stereo, 3D surround on in its plain mode.
class OVEffectsVMTest : public EffectsPanelsTest {
protected:
    // Four records are switched on, but 3D surround and band adjustment are not tiles, so the
    // panel list counts two active effects. Transcend has no record at all, and the checks on an
    // effect missing from the list depend on that. The surround gains 0.3, 0.6 and 0.2 differ, so
    // a read from the wrong key would show.
    void SetUp() override {
        build(true,
              {settingRecord(oveffects::kAmbienceIdentifier, fnd::Value{{"0", 0.25}}, false),
               settingRecord(oveffects::kFidelityIdentifier, fnd::Value{{"0", 0.5}}, false),
               settingRecord(kDrc, fnd::Value{{"0", 0.4}}, true, fnd::Array{oveffects::kSpatialIdentifier}),
               settingRecord(oveffects::kSpatialIdentifier, fnd::Value{{"0", 0.5}}, false),
               settingRecord(kPitch, fnd::Value{{"0", 3.4}}, true),
               settingRecord(kSurround, fnd::Value{{"200", 0.3}, {"1010", 0.6}, {"100", 0.2}, {"1007", int64_t{0}}},
                             true),
               settingRecord(oveffects::kBandAdjustmentIdentifier, fnd::Value{{"7", 2.5}, {"11", int64_t{1}}}, true)});
        installEffectsEnvironment();
    }

    // Services whose effect-value action stores the value in the active list's model and announces it as the real
    // one does, keeping a log of what was written.
    OVEffectsPanelsServices recordingServices() {
        OVEffectsPanelsServices s = services();
        // The gain is stored before the notice goes out, because a view model that hears the
        // notice reads the value back from the active list; in the other order it would report the
        // old one. The lambdas keep the fixture's address, so the services must not be used after
        // the test ends.
        s.runEffectsValueAction = [this](float value, const std::string& identifier, const void* executor) {
            written.push_back({value, identifier});
            system->activeList().effectForIdentifier(identifier)->setGainWithValue(value);
            postAction(6, executor, fnd::Value(identifier));
        };
        // Reads the member at each call, so a test can change the computer under a view model that
        // already exists.
        s.currentMacModelName = [this] { return macModel; };
        s.exitEqualizerEditingIfNeeded = [this] { ++equalizerEditExits; };
        return s;
    }

    // Sets the pitch straight on the effect, past the services' action, so the starting value of a
    // case never shows up in `written`.
    void storePitch(float pitch) { system->activeList().pitchEffect()->setGainWithValue(pitch); }

    // Writes in the order they were made. It keeps growing during a test, so loops over cases
    // clear it before each one.
    std::vector<ValueChange> written;
    // A model on which 3D surround may run even on the internal speaker, so only a test that picks
    // another name meets the restriction.
    std::string macModel = "MacBookPro16,1";
    int equalizerEditExits = 0;
};

// Each owner hears of changes made through the other view models and the other sources, never of its own.
TEST_F(OVEffectsVMTest, AChangeThroughOneViewModelCallsBackOnlyTheOthers) {
    OVEffectsVM first;
    OVEffectsVM second;
    std::vector<ValueChange> firstValues, secondValues;
    std::vector<std::vector<std::string>> firstStates, secondStates;
    first.setEffectsValueChangeCallback([&](float v, const std::string& id) { firstValues.push_back({v, id}); });
    second.setEffectsValueChangeCallback([&](float v, const std::string& id) { secondValues.push_back({v, id}); });
    first.setEffectStateChangeCallback([&](const std::vector<std::string>& ids) { firstStates.push_back(ids); });
    second.setEffectStateChangeCallback([&](const std::vector<std::string>& ids) { secondStates.push_back(ids); });

    // The real effect-value action, over the fixture's audio system.
    first.setEffectValue(first.drcEffectIndex(), 0.7f);
    // The first view model was the executor of the change and so stays silent, while the second
    // reports the value it reads back from the list both share.
    EXPECT_TRUE(firstValues.empty());
    EXPECT_EQ(secondValues, (std::vector<ValueChange>{{0.7f, kDrc}}));
    EXPECT_FLOAT_EQ(second.getEffectParamValueForIndex(second.drcEffectIndex()), 0.7f);

    // Pitch reports its whole steps.
    second.setEffectValue(second.pitchEffectIndex(), 5.0f);
    EXPECT_EQ(firstValues, (std::vector<ValueChange>{{5.0f, kPitch}}));
    // Still the one entry from the night-mode change: the second view model made the pitch change
    // itself and is not told of it.
    EXPECT_EQ(secondValues.size(), 1u);

    // A switch made elsewhere (a hotkey, the phone) reaches both with the identifiers it named.
    postAction(3, nullptr, fnd::Value(fnd::Array{kDrc, kPitch}));
    // A null executor matches neither instance, so both are called, with the identifiers in the
    // order the notice gave them.
    const std::vector<std::vector<std::string>> expected{{kDrc, kPitch}};
    EXPECT_EQ(firstStates, expected);
    EXPECT_EQ(secondStates, expected);
    // 3D surround's values are its own view model's to report.
    postAction(6, nullptr, fnd::Value(kSurround));
    EXPECT_EQ(firstValues.size(), 1u);
    EXPECT_EQ(secondValues.size(), 1u);
}

// With the key removed, the first notice finds no stored state, writes false and reports it. The
// second finds true and reports that. The third carries the view model's own address and adds
// nothing, which leaves exactly false and true.
TEST_F(OVEffectsVMTest, ProductSwitchReportsTheStoredStateAndStoresOffWhenMissing) {
    OVEffectsVM vm;
    std::vector<bool> states;
    vm.setOrvoStateChangeCallback([&](bool on) { states.push_back(on); });
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->removeObject(OVEffectsVM::kOrvoStateKey);
    postAction(14, nullptr);
    EXPECT_EQ(defaults->object(OVEffectsVM::kOrvoStateKey), fnd::Value(false));
    defaults->setBool(OVEffectsVM::kOrvoStateKey, true);
    postAction(14, nullptr);
    postAction(14, &vm); // its own switch
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
}

// Every action, whatever its kind or executor, first takes the equalizer out of band-value editing.
TEST_F(OVEffectsVMTest, EveryActionLeavesBandValueEditing) {
    // Three notices give three exits: one of an unrelated kind, one with the view model itself as
    // executor, and one posted by the recording action inside setEffectValue. The second shows
    // that the exit comes before own changes are filtered out.
    OVEffectsVM vm(recordingServices());
    postAction(7, nullptr);
    postAction(6, &vm, fnd::Value(kDrc));
    vm.setEffectValue(vm.drcEffectIndex(), 0.1f);
    EXPECT_EQ(equalizerEditExits, 3);
}

// The mode is read from the surround effect when the notice arrives, since the notice itself
// carries only identifiers. The stored mode starts at 0 and is then set to 1; once spatial
// surround is off the callback gets 0. The last notice has no identifier list and adds no fourth
// entry.
TEST_F(OVEffectsVMTest, TheSelectionNoticePassesTheStoredSurroundMode) {
    OVEffectsVM vm;
    std::vector<int64_t> modes;
    vm.setSurroundStateChangeCallback([&](int64_t mode) { modes.push_back(mode); });
    auto& surround = *system->activeList().surroundUnit();
    auto post = [](fnd::Value userInfo) {
        fnd::NotificationCenter::defaultCenter().post(OVEffectsVM::kFXSelectionNotification, nullptr,
                                                      std::move(userInfo));
    };
    const fnd::Value selection{{OVEffectsVM::kEffectIdentifiersKey, fnd::Array{kSurround}}};
    post(selection);
    surround.effectSetting()->setSettingValue(fnd::Value(int64_t{1}), "1007");
    post(selection);
    surround.setEnableSpatialSurround(false);
    post(selection);
    post(fnd::Value{{"other", 1}}); // no list: ignored
    EXPECT_EQ(modes, (std::vector<int64_t>{0, 1, 0}));
}

// Pitch: the fine part goes on top of the tile's value away from zero; at a bound the stored fraction is cleared
// first and the bound written.
TEST_F(OVEffectsVMTest, PitchComposesTheFinePartAndClearsItAtTheBounds) {
    // `stored` is the pitch before the change, `precision` the fine part and `value` what the tile
    // sends. `writes` lists every value handed to the action, in order, and `precisionAfter` shows
    // whether the fine part was reset.
    struct Case {
        float stored, precision, value;
        std::vector<float> writes;
        float precisionAfter;
    };
    // In the first case 11.9 + 0.25 = 12.15 passes the bound, so 11.25 is first cut to 11, then 12
    // is written and the fine part becomes 0. In the second, 11.7 + 0.25 = 11.95 stays inside and
    // is written once. A negative value takes the fine part downwards, -2 to -2.5, and zero counts
    // as positive here, giving 0.5. The last case shows that landing exactly on 12 also makes two
    // writes, even with no fraction to clear.
    const Case cases[] = {
        {11.25f, 0.25f, 11.9f, {11.0f, 12.0f}, 0.0f},
        {11.25f, 0.25f, 11.7f, {11.95f}, 0.25f},
        {-2.5f, 0.5f, -2.0f, {-2.5f}, 0.5f},
        {-11.5f, 0.5f, -12.0f, {-11.0f, -12.0f}, 0.0f},
        {0.0f, 0.5f, 0.0f, {0.5f}, 0.5f},
        {3.0f, 0.0f, 12.0f, {3.0f, 12.0f}, 0.0f},
    };
    OVEffectsVM vm(recordingServices());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " + " << c.precision);
        storePitch(c.stored);
        written.clear();
        vm.setPitchPrecision(c.precision);
        vm.setEffectValue(vm.pitchEffectIndex(), c.value);
        ASSERT_EQ(written.size(), c.writes.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_NEAR(written[i].value, c.writes[i], 1e-5f);
            EXPECT_EQ(written[i].identifier, kPitch);
        }
        EXPECT_FLOAT_EQ(vm.pitchPrecision(), c.precisionAfter);
        // The list must end up holding the last write; a bound case whose two writes came in the
        // wrong order would leave the cut value here.
        EXPECT_NEAR(OVPitchModel::pitchValue(recordingServices()), c.writes.back(), 1e-5f);
    }
}

// One rule splits a pitch for every reader (whole part toward zero), and the fine-part setter puts it back together.
TEST_F(OVEffectsVMTest, PitchSplitsTowardZeroAndTheFractionSetterKeepsTheSign) {
    const OVEffectsPanelsServices s = recordingServices();
    struct Split {
        float stored, whole, fraction;
    };
    // The whole part is cut toward zero and the fraction carries no sign, so -2.25 gives -2 and
    // 0.25. For -0.25 the whole part is 0, which means the two parts alone no longer tell which
    // side of zero the pitch was on.
    for (const Split& c : {Split{5.75f, 5, 0.75f}, Split{-2.25f, -2, 0.25f}, Split{-12, -12, 0},
                           Split{-0.25f, 0, 0.25f}, Split{12, 12, 0}}) {
        SCOPED_TRACE(c.stored);
        storePitch(c.stored);
        EXPECT_FLOAT_EQ(OVPitchModel::pitchLevel(s), c.whole);
        const OVPitchModel::Components parts = OVPitchModel::pitchComponents(s);
        EXPECT_FLOAT_EQ(parts.whole, c.whole);
        EXPECT_NEAR(parts.fraction, c.fraction, 1e-5f);
        EXPECT_FLOAT_EQ(OVEffectsVM(s).getEffectParamValueForIndex(4), c.whole);
    }
    struct Fraction {
        float stored, fraction, written;
    };
    // The setter keeps the whole part and replaces the fraction: 3.4 with 0.25 becomes 3.25, and
    // -2.25 with 0.75 becomes -2.75. A stored 0 goes down to -0.5, unlike setEffectValue, where
    // the fine part on zero goes up.
    for (const Fraction& c : {Fraction{3.4f, 0.25f, 3.25f}, Fraction{-3.4f, 0.25f, -3.25f}, Fraction{0, 0.5f, -0.5f},
                              Fraction{7.6f, 0, 7}, Fraction{-2.25f, 0.75f, -2.75f}}) {
        SCOPED_TRACE(c.stored);
        storePitch(c.stored);
        written.clear();
        // Only its address matters: it serves as an executor that is no view model.
        int marker = 0;
        OVPitchModel::setPitchFraction(&marker, c.fraction, s);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_NEAR(written[0].value, c.written, 1e-5f);
    }
}

TEST_F(OVEffectsVMTest, ThePanelListAndItsNeutralAnswers) {
    OVEffectsVM vm(recordingServices());
    EXPECT_EQ(vm.effectsCount(), 5);
    EXPECT_EQ(vm.effectIdentifierAtIndex(2), std::optional<std::string>(kDrc));
    EXPECT_EQ(vm.getEffectIndexForIdentifier(kPitch), 4);
    // 3D surround, band adjustment and Transcend are not in the catalogue, so their position is -1
    // whether or not the active list holds them.
    EXPECT_EQ(vm.getEffectIndexForIdentifier(kSurround), -1);
    EXPECT_EQ(vm.bandAdjustEffectIndex(), -1);
    EXPECT_EQ(vm.transcendEffectIndex(), -1);
    EXPECT_EQ(vm.drcEffectIndex(), 2);
    // Night mode and pitch are on.
    EXPECT_EQ(vm.getfirstActiveEffectIndex(), 2);
    EXPECT_EQ(vm.getActiveEffectsCount(), 2);
    EXPECT_FLOAT_EQ(vm.EffecMinumumValueForIndex(4), -12.0f);
    EXPECT_FLOAT_EQ(vm.EffecMaximumValueForIndex(4), 12.0f);
    EXPECT_FLOAT_EQ(vm.EffecMaximumValueForIndex(2), 1.0f);
    EXPECT_FLOAT_EQ(vm.getEffectParamValueForIndex(0), 0.25f);
    EXPECT_FLOAT_EQ(vm.activeEffectParamValueForIdentifier(kSurround), 0.0f);

    // One before the first position, the first one past the five tiles, and one far outside. The
    // writes are checked after the loop, where an empty log proves that setEffectValue ignored all
    // three.
    for (int64_t outside : {int64_t{-1}, int64_t{5}, int64_t{1000}}) {
        SCOPED_TRACE(outside);
        EXPECT_FALSE(vm.effectIdentifierAtIndex(outside));
        EXPECT_FALSE(vm.isActiveIndexWithIndex(outside));
        EXPECT_EQ(vm.getEffectParamValueForIndex(outside), 0.0f);
        EXPECT_EQ(vm.EffecMinumumValueForIndex(outside), 0.0f);
        EXPECT_EQ(vm.EffecMaximumValueForIndex(outside), 0.0f);
        vm.setEffectValue(outside, 0.5f);
    }
    EXPECT_TRUE(written.empty());
    // An effect the list does not hold answers as switched off and unsupported.
    EXPECT_FALSE(vm.effectModel(oveffects::kTranscendIdentifier)->isEnabled());
    EXPECT_FALSE(vm.isEffectSupported(oveffects::kTranscendIdentifier));
    EXPECT_TRUE(vm.isEffectSupported(kSurround));
    // Compares pointers: asking for 3D surround's model by identifier must give the view model's
    // own instance, not a second one.
    EXPECT_EQ(vm.effectModel(kSurround), vm.surroundModel());

    EXPECT_EQ(vm.exclusiveEffects(kDrc), (std::optional<std::vector<std::string>>{{oveffects::kSpatialIdentifier}}));
    // The two empty answers differ in cause: ambience has a setting without an exclusion list,
    // while Transcend has no setting.
    EXPECT_FALSE(vm.exclusiveEffects(oveffects::kAmbienceIdentifier));
    EXPECT_FALSE(vm.exclusiveEffects(oveffects::kTranscendIdentifier));
}

TEST_F(OVEffectsVMTest, BandAdjustmentInfoAlwaysHasItsSixParameters) {
    const fnd::Value info = OVEffectsVM(recordingServices()).getEffectParameterInfoForBandAdjustment();
    ASSERT_TRUE(info.isDictionary());
    EXPECT_EQ(info.asDictionary()->size(), 6u);
    for (const char* parameter : OVEffectsVM::kBandAdjustmentParameters) {
        SCOPED_TRACE(parameter);
        const fnd::Value& entry = info[parameter];
        EXPECT_EQ(entry["AudioEffectMaximumValue"].doubleValue(), 6.0);
        EXPECT_EQ(entry["AudioEffectMinimumValue"].doubleValue(), -6.0);
        const std::string name = parameter;
        // Only the parameters stored by the fixture carry a value; the other four still have their
        // bounds but lack the value key, instead of showing a made-up 0.
        EXPECT_EQ(entry.contains("AudioEffectParamValue"), name == "7" || name == "11");
    }
    EXPECT_EQ(info["7"]["AudioEffectParamValue"].doubleValue(), 2.5);
}

// On a legacy laptop's built-in speakers 3D surround never runs, whatever its setting; elsewhere the setting decides.
TEST_F(OVEffectsVMTest, ThreeDStateFollowsTheOutputAndTheComputer) {
    struct Case {
        DeviceProfile output;
        const char* model;
        bool disabled, enabled, warning;
    };
    // The second row differs from the first only by a trailing space, which shows that the model
    // name must match exactly. The warning follows the output alone and appears on the internal
    // speaker for every computer. The stored on/off state stays true in all rows, because the
    // restriction changes only the effective state.
    const Case cases[] = {
        {DeviceProfile::internalSpeaker, "MacBookAir4,2", true, false, true},
        {DeviceProfile::internalSpeaker, "MacBookAir4,2 ", false, true, true},
        {DeviceProfile::internalSpeaker, "MacBookPro16,1", false, true, true},
        {DeviceProfile::headphone, "MacBookAir4,2", false, true, false},
        {DeviceProfile::bluetoothSpeaker, "MacBookPro8,1", false, true, false},
        {DeviceProfile::usbSpeaker, "MacBookPro8,1", false, true, false},
    };
    OVEffectsVM vm(recordingServices());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " on " << static_cast<int>(c.output));
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(c.output);
        macModel = c.model;
        EXPECT_EQ(vm.shouldDisable3D(), c.disabled);
        EXPECT_EQ(vm.effect3DState(), c.enabled);
        EXPECT_EQ(vm.surroundModel()->shouldShowHeadphoneConnectionWarning(), c.warning);
        EXPECT_TRUE(vm.effectSurroundState());
    }
    EXPECT_FLOAT_EQ(vm.surroundEffectActiveValue(), 0.3f);
    EXPECT_FLOAT_EQ(vm.surroundEffectActiveValueFor(1), 0.6f);
    EXPECT_FLOAT_EQ(vm.surroundEffectFullBassValue(), 0.2f);
    EXPECT_EQ(vm.surroundModel()->spatialSurroundMode(), std::optional<int64_t>(0));
    // With spatial surround off the model answers nothing, not 0, so callers can tell "off" from
    // the plain mode checked just before.
    system->activeList().surroundUnit()->setEnableSpatialSurround(false);
    EXPECT_FALSE(vm.surroundModel()->spatialSurroundMode());
}

// Which action notices reach a 3D view model's callback, by event, identifier and executor.
TEST_F(OVEffectsVMTest, ThreeDModelHearsOnlyWhatOthersChanged) {
    OV3DModel own(std::string(kSurround), recordingServices());
    OV3DModel other(std::string(kSurround), recordingServices());
    std::vector<OV3DModelEvents> events;
    own.setValueChangeCallback([&](OV3DModelEvents e) { events.push_back(e); });
    int panel = 0; // an executor that is no 3D view model, as the equalizer panel's bass slider
    using E = OV3DModelEvents;
    struct Case {
        const char* name;
        int64_t type;
        const void* executor;
        std::optional<fnd::Value> identifier;
        std::vector<E> expected;
    };
    // Value notices are dropped when they come from the model itself or name another effect; one
    // that names no effect still counts. Full bass is narrower: it is reported only when another
    // 3D model is the executor, so neither the panel's address nor null gets through. The last row
    // shows that a switch naming several effects does not reach the callback.
    const Case cases[] = {
        {"own intensity", 6, &own, fnd::Value(kSurround), {}},
        {"hotkey intensity", 6, nullptr, fnd::Value(kSurround), {E::OV3DIntensityChangeEvent}},
        {"other model's intensity", 6, &other, fnd::Value(kSurround), {E::OV3DIntensityChangeEvent}},
        {"another effect's value", 6, nullptr, fnd::Value(oveffects::kEqualizerIdentifier), {}},
        {"value without identifier", 6, &panel, std::nullopt, {E::OV3DIntensityChangeEvent}},
        {"other model's full bass", 9, &other, fnd::Value(kSurround), {E::OV3DFullbassChangeEvent}},
        {"full bass for a list", 9, &other, fnd::Value(fnd::Array{kSurround}), {E::OV3DFullbassChangeEvent}},
        {"own full bass", 9, &own, fnd::Value(kSurround), {}},
        {"panel's full bass", 9, &panel, fnd::Value(kSurround), {}},
        {"nobody's full bass", 9, nullptr, std::nullopt, {}},
        {"switch of a list", 3, nullptr, fnd::Value(fnd::Array{kSurround, kDrc}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        postAction(c.type, c.executor, c.identifier);
        EXPECT_EQ(events, c.expected);
    }

    // The real full-bass action, run through the other model.
    events.clear();
    other.setFullBassValue(0.5f);
    EXPECT_EQ(events, std::vector<E>{E::OV3DFullbassChangeEvent});
    EXPECT_FLOAT_EQ(system->activeList().surroundUnit()->fullBassValue(), 0.5f);

    // Only 3D surround's own reload for a new output tells of the headphone situation.
    events.clear();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The first notice names night mode and must pass unheard, so the single event expected below
    // comes from the second.
    center.post(oveffects::kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{"EffectIdentifier", kDrc}});
    center.post(oveffects::kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{"EffectIdentifier", kSurround}});
    EXPECT_EQ(events, std::vector<E>{E::OVHeadphoneConnectionState});

    // A model without an identifier takes no single-effect notice.
    OV3DModel anonymous(std::nullopt, recordingServices());
    std::vector<E> anonymousEvents;
    anonymous.setValueChangeCallback([&](E e) { anonymousEvents.push_back(e); });
    postAction(6, nullptr, fnd::Value(kSurround));
    EXPECT_TRUE(anonymousEvents.empty());
    EXPECT_FALSE(anonymous.isEnabled());
}

// Removed with their owner: a notice after destruction reaches nobody.
TEST_F(OVEffectsVMTest, ObserversGoWithTheirOwner) {
    // The counter lives outside the inner scope because the callbacks hold a reference to it.
    // Inside, the night-mode notice counts once: the effects view model reports it and its 3D
    // model ignores another effect's value. After the scope one notice aims at each of them, and
    // the count stays at 1.
    int calls = 0;
    {
        OVEffectsVM vm(recordingServices());
        vm.setEffectsValueChangeCallback([&](float, const std::string&) { ++calls; });
        vm.surroundModel()->setValueChangeCallback([&](OV3DModelEvents) { ++calls; });
        postAction(6, nullptr, fnd::Value(kDrc));
        EXPECT_EQ(calls, 1);
    }
    postAction(6, nullptr, fnd::Value(kDrc));
    postAction(6, nullptr, fnd::Value(kSurround));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(OV3DModel::isLiveModel(nullptr));
}

} // namespace
