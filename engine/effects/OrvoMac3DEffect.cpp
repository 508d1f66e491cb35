// The effect's settings: quality, pause, soft rendering, source modes, speakers and their placement, band curves
// and parameter changes. The node networks are in OrvoMac3DEffectNetworks.cpp, the render in OrvoMac3DEffectRender.cpp.
#include "engine/effects/OrvoMac3DEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/effects/OrvoMac3DEffectSupport.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/PassFilterUnit.h"
#include "platform/audio/dsp/VectorOps.h"
#include "platform/audio/dsp/spatial/Mixer3DUnit.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using surround3d::Layout;

using mac3d::kEQBassLevel;
using mac3d::kEQFullBass;
using mac3d::kEQMidLevel;
using mac3d::kEQWooferState;
using mac3d::kParameterVolume;
using mac3d::mean;

namespace {

constexpr const char* kTestTableName = "Zizozo.plist";
constexpr const char* kTestStereoMixName = "StereoMix.plist";
// An amplitude factor of one millionth. The bus of a speaker that is switched off stays in the
// mixer at this level.
constexpr float kSpeakerOffDb = -120.0f;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Settings

void OrvoMac3DEffect::setFullBassValue(float value) {
    // A NaN would pass through std::clamp unchanged and an infinity would turn into a limit, so
    // both are dropped and the stored value stays.
    if (!std::isfinite(value)) {
        return;
    }
    value = std::clamp(value, kFullBassMinimum, kFullBassMaximum);
    // Shifts and stretches the range: -0.32 becomes 0, and 0.43 becomes 0.75 x 1.3333334, about 1.
    // The base class and the equalizer both receive this mapped value, so passing a stored value
    // back in would map it a second time.
    const auto stored = static_cast<float>((double(value) + 0.32) * double(1.3333334f));
    LTOrvo3DEffect::setFullBassValue(stored);
    if (auto consultant = qualityConsultant()) {
        consultant->setParameter(stored, kEQFullBass, kUnitTypeGraphicEQ);
    }
}

void OrvoMac3DEffect::setQualitySetting(int64_t value) {
    LTOrvo3DEffect::setQualitySetting(value);
    // The band count is 5 whatever the quality setting is.
    numberOfBands_ = 5.0f;
    // Before construction is complete only the settings are stored; the units are left alone.
    if (!constructed_) {
        return;
    }
    // The band count goes to the equalizers before the curves, which then write their parameters
    // band by band.
    lt_setEqualizerBands();
    lt_apply3DRenderingBands();
    // The bus counts match the number of entries mixerBusEntries lists for each layout: 4, 5 and
    // 7.
    setSpatialization(stereo_.unit(kSurroundMixer), 4);
    setSpatialization(multi_.unit(kMixer51), 5);
    setSpatialization(multi_.unit(kMixer71), 7);
}

void OrvoMac3DEffect::setPause(bool pause) {
    auto consultant = qualityConsultant();
    // With 3D processing off the rendering mode is 0 for pausing and resuming alike, and neither
    // the output volume nor a bypass flag is touched.
    if (!enable3DProcessing()) {
        if (consultant) {
            consultant->setRenderingMode(0);
        }
        return;
    }
    if (consultant) {
        consultant->setRenderingMode(pause ? 0 : 1);
    }
    if (au::AudioUnit* out = platformUnit(getOutputAudioUnit())) {
        out->setParameter(kParameterVolume, au::kScopeOutput, 0, pause ? kPauseVolume : 1.0f);
    }
    const uint32_t flag = pause ? 1 : 0;
    // Accepts null, so that units a network does not have are passed over.
    auto bypass = [flag](au::AudioUnit* unit) {
        if (unit) {
            unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, flag);
        }
    };
    bypass(getSurroundMixerUnit());
    if (layout() == Layout::TwoChannel) {
        bypass(stereo_.unit(kTweeter));
        bypass(stereo_.unit(kWooferBand));
    }
    for (int band = kBand0; band <= kBand3; ++band) {
        bypass(stereo_.unit(band));
    }
}

void OrvoMac3DEffect::setSoftRendering(bool value) {
    LTOrvo3DEffect::setSoftRendering(value);
    // Soft rendering uses room type 0, normal rendering 1. All three mixers get it, not just that
    // of the current layout, so it holds whichever layout is in use.
    const uint32_t room = value ? 0 : 1;
    for (au::AudioUnit* mixer : {stereo_.unit(kSurroundMixer), multi_.unit(kMixer51), multi_.unit(kMixer71)}) {
        if (mixer) {
            mixer->setPropertyValue(dsp::Mixer3DUnit::kPropertyReverbRoomType, au::kScopeGlobal, 0, room);
        }
    }
    left_.setSoftMode(value);
    right_.setSoftMode(value);
}

// The correction type depends on the mute state, so it is worked out after the base class has
// taken the new value.
void OrvoMac3DEffect::setMute(bool mute) {
    LTOrvo3DEffect::setMute(mute);
    defineEQCorrection();
}

// The notification is removed before the base class pauses, and resume() adds it again only after
// the base class has resumed, so it is attached only outside the paused stretch.
void OrvoMac3DEffect::pause() {
    lt_removeRenderNotification();
    LTOrvo3DEffect::pause();
}

// The paused flag is cleared before the base class resumes; the notification comes last, mirroring
// pause().
void OrvoMac3DEffect::resume() {
    setIsPaused(false);
    LTOrvo3DEffect::resume();
    lt_addRenderNotification();
}

void OrvoMac3DEffect::defineEQCorrection() {
    auto consultant = qualityConsultant();
    if (!consultant) {
        return;
    }
    // Type 0 stands for no correction and is sent when the effect is muted or 3D processing is
    // off. The two-channel layout gives 1 for any source; in 5.1 and 7.1 source mode 2 gives 2 and
    // every other mode 3. It has to be worked out again whenever the mute state or the source mode
    // changes.
    int64_t type = 0;
    if (!isMute() && enable3DProcessing()) {
        type = layout() == Layout::TwoChannel ? 1 : audioContentSourceMode_ == 2 ? 2 : 3;
    }
    consultant->setCorrectionType(type);
}

void OrvoMac3DEffect::applySpatialBass() {
    if (auto consultant = qualityConsultant()) {
        consultant->setSpatialBassMultiple(table_.spatialBassMultiple());
    }
}

void OrvoMac3DEffect::applyFormatSourceMode() {
    const uint64_t mode = sourceModeOfFormat();
    // A one-channel source is the stream's only buffer.
    renderActiveIndex_.store(mode == kAudioSourceModeOneChannel ? 0 : -1, std::memory_order_relaxed);
    // Both render values are stored before updateAudioSourceMode, which returns at once when the
    // mode is unchanged, so they are refreshed on every call. Relaxed order makes each store
    // atomic but promises a reader no order between the two.
    renderSourceMode_.store(mode, std::memory_order_relaxed);
    updateAudioSourceMode(mode);
}

void OrvoMac3DEffect::inputChannelLayoutChanged() {
    applyFormatSourceMode();
}

void OrvoMac3DEffect::updateAudioSourceMode(uint64_t mode) {
    if (mode == audioContentSourceMode_) {
        return;
    }
    // The field is written first because defineEQCorrection and applySourceBypass read it.
    audioContentSourceMode_ = mode;
    defineEQCorrection();
    applySpatialBass();
    applySourceBypass();
}

// Multichannel content is placed by the speakers themselves, so their band equalizers step aside for it: in 5.1
// the four speakers' for content of several channels, in 7.1 the six speakers' for it and for eight channels.
void OrvoMac3DEffect::applySourceBypass() {
    const Layout current = layout();
    // In the two-channel layout, or with 3D processing off, the bypass flags of the multichannel
    // equalizers stay as they were.
    if (current == Layout::TwoChannel || !enable3DProcessing()) {
        return;
    }
    const uint64_t mode = audioContentSourceMode_;
    const bool sevenOne = current == Layout::SevenOne;
    // Modes that do not bypass write 0, which brings the equalizers back in after multichannel
    // content. Mode 4, for example, gives 1 for kMultiBand0 to kMultiBand5 in 7.1, but 0 for
    // kMultiBand0 to kMultiBand3 in 5.1.
    const uint32_t flag = (mode == 3 || (sevenOne && mode == 4)) ? 1 : 0;
    for (int band = kMultiBand0; band <= (sevenOne ? kMultiBand5 : kMultiBand3); ++band) {
        if (au::AudioUnit* unit = multi_.unit(band)) {
            unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, flag);
        }
    }
}

bool OrvoMac3DEffect::isSurroundSoundSourcePlayback() const {
    // While 3D processing runs in the two-channel layout the answer is no for any source.
    // Otherwise every mode except 1 and 2 counts as surround, 3 and 4 for instance.
    if (enable3DProcessing() && layout() == Layout::TwoChannel) {
        return false;
    }
    return audioContentSourceMode_ != 1 && audioContentSourceMode_ != 2;
}

void OrvoMac3DEffect::midLevelChanged(float midLevel) {
    auto consultant = qualityConsultant();
    if (!consultant) {
        return;
    }
    consultant->setParameter(midLevel, kEQMidLevel, kUnitTypeGraphicEQ);
    // The equalizer takes one bass level for both sides, so the two bass factors are averaged.
    consultant->setParameter(mean(left_.bassFactor, right_.bassFactor), kEQBassLevel, kUnitTypeGraphicEQ);
}

void OrvoMac3DEffect::applyRenderResults() {
    std::optional<RenderReport> mid;
    // Empties the queue and keeps only the report popped last: with three waiting, two are dropped
    // and the equalizer is updated once. The queue is emptied even without a consultant, so
    // reports do not pile up, and an empty queue sends nothing.
    while (auto next = reports_.pop()) {
        mid = next;
    }
    if (mid) {
        if (auto consultant = qualityConsultant()) {
            consultant->setParameter(mid->mid, kEQMidLevel, kUnitTypeGraphicEQ);
            consultant->setParameter(mid->bass, kEQBassLevel, kUnitTypeGraphicEQ);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Speakers, placement and curves

std::vector<std::pair<uint32_t, int>> OrvoMac3DEffect::mixerBusEntries(Layout layout) {
    // Each pair is a mixer bus and its entry in the table. Buses 0 to 3 are the same in all
    // layouts. Entry 6, the centre, sits on bus 4 in 5.1 but on bus 6 in 7.1, where buses 4 and 5
    // carry entries 7 and 8. lt_didChangeParameter repeats the centre's bus numbers, so the two
    // must be changed together.
    switch (layout) {
    case Layout::TwoChannel:
        return {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    case Layout::FiveOne:
        return {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 6}};
    case Layout::SevenOne:
        return {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 8}, {6, 6}};
    }
    return {};
}

// The result can be null, and the callers here allow for that.
au::AudioUnit* OrvoMac3DEffect::getSurroundMixerUnit() const {
    switch (layout()) {
    case Layout::TwoChannel:
        return stereo_.unit(kSurroundMixer);
    case Layout::FiveOne:
        return multi_.unit(kMixer51);
    case Layout::SevenOne:
        return multi_.unit(kMixer71);
    }
    return nullptr;
}

void OrvoMac3DEffect::setSpatialization(au::AudioUnit* mixer, uint32_t buses) {
    if (!mixer) {
        return;
    }
    for (uint32_t bus = 0; bus < buses; ++bus) {
        mixer->setPropertyValue(dsp::Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, bus,
                                dsp::Mixer3DUnit::kAlgorithmHrtf);
    }
}

void OrvoMac3DEffect::placeMixer(au::AudioUnit* mixer, Layout layout) {
    if (!mixer) {
        return;
    }
    mixer->setPropertyValue(dsp::Mixer3DUnit::kPropertyUsesInternalReverb, au::kScopeGlobal, 0, uint32_t{1});
    for (const auto& [bus, index] : mixerBusEntries(layout)) {
        const Surround3DTable::Entry& entry = table_.entry(index);
        // An entry holds one placement for the two-channel mixer and another for the multichannel
        // ones, while occlusion and obstruction are shared by both.
        const Surround3DTable::Placement& p = layout == Layout::TwoChannel ? entry.stereo : entry.multichannel;
        mixer->setPropertyValue(dsp::Mixer3DUnit::kPropertySpatializationAlgorithm, au::kScopeInput, bus,
                                dsp::Mixer3DUnit::kAlgorithmHrtf);
        const std::pair<au::ParameterId, float> values[] = {{dsp::Mixer3DUnit::kParamAzimuth, p.azimuth},
                                                            {dsp::Mixer3DUnit::kParamElevation, p.elevation},
                                                            {dsp::Mixer3DUnit::kParamDistance, p.distance},
                                                            {dsp::Mixer3DUnit::kParamGain, p.gain},
                                                            {dsp::Mixer3DUnit::kParamReverbBlend, p.reverbBlend},
                                                            {dsp::Mixer3DUnit::kParamOcclusion, entry.occlusion},
                                                            {dsp::Mixer3DUnit::kParamObstruction, entry.obstruction}};
        for (const auto& [id, value] : values) {
            mixer->setParameter(id, au::kScopeInput, bus, value);
        }
    }
}

void OrvoMac3DEffect::loadTestOverrides() {
    if (auto test = LTDataStore::developerTestFile(kTestTableName)) {
        // The test table replaces the loaded properties only if it turns TestMode on and holds a
        // dictionary; otherwise the table read before stays in force.
        if (LTDataStore::flag(*test, "TestMode", false) && (*test)["SurroundProperties"].isDictionary()) {
            setSurroundProperties((*test)["SurroundProperties"]);
        }
    }
    if (auto mix = LTDataStore::developerTestFile(kTestStereoMixName)) {
        const Surround3DStereoMix values = Surround3DStereoMix::fromValue(*mix);
        testLeftFront_.store(values.leftFront, std::memory_order_relaxed);
        testRightFront_.store(values.rightFront, std::memory_order_relaxed);
        testCenter_.store(values.center, std::memory_order_relaxed);
        // Stored last and with release order: a reader that loads the flag with acquire and finds
        // it true also sees the three mix values stored above.
        hasTestMix_.store(true, std::memory_order_release);
    } else {
        hasTestMix_.store(false, std::memory_order_release);
    }
}

// The order matters: the plist table is read first, the test overrides may replace it, and only
// then are mixers and curves set from the result. All three mixers are placed, with absent ones
// passed over, but the curves go to the current layout alone.
void OrvoMac3DEffect::lt_initializeParameters() {
    setSurroundProperties(LTDataStore::dataStore().dataValuesforRenderingUnit3WithplistName(plistName()));
    loadTestOverrides();
    placeMixer(stereo_.unit(kSurroundMixer), Layout::TwoChannel);
    placeMixer(multi_.unit(kMixer51), Layout::FiveOne);
    placeMixer(multi_.unit(kMixer71), Layout::SevenOne);
    lt_apply3DRenderingBands();
}

void OrvoMac3DEffect::lt_setEqualizerBands() {
    const auto bands = static_cast<uint32_t>(numberOfBands_);
    auto setBands = [bands](const Surround3DNodeSet& set, int first, int last) {
        // A network without its first equalizer is skipped as a whole; single gaps after it are
        // passed over in the loop.
        if (!set.unit(first)) {
            return;
        }
        au::OSStatus status = au::kNoErr;
        for (int band = first; band <= last; ++band) {
            if (au::AudioUnit* unit = set.unit(band)) {
                status = unit->setPropertyValue(dsp::NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, bands);
            }
        }
        if (status != au::kNoErr) {
            fnd::Log::writef(fnd::LogLevel::Error, kEngineLogComponent, "error while setting up EQ bands");
        }
    };
    setBands(stereo_, kBand0, kBand3);
    setBands(multi_, kMultiBand0, kMultiBand5);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::stereoModeEqualizerUnitforBus(uint32_t entry) const {
    // Entries 1 to 3 have an equalizer each, so entry 2 gives kBand0 + 2. Entry 0 and any number
    // outside that range give kBand0.
    return stereo_.node(entry >= 1 && entry <= 3 ? kBand0 + static_cast<int>(entry) : kBand0);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::equalizerUnitforBusFrom5_1DriverAudioEngine(uint32_t entry) const {
    return multi_.node(entry >= 1 && entry <= 3 ? kMultiBand0 + static_cast<int>(entry) : kMultiBand0);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::equalizerUnitforBusFrom7_1DriverAudioEngine(uint32_t entry) const {
    // Entries 7 and 8 must be caught before the 5.1 mapping, which would send both to kMultiBand0.
    if (entry == 7) {
        return multi_.node(kMultiBand4);
    }
    if (entry == 8) {
        return multi_.node(kMultiBand5);
    }
    return equalizerUnitforBusFrom5_1DriverAudioEngine(entry);
}

void OrvoMac3DEffect::applyCurve(const std::shared_ptr<LTAudioEngineNode>& equalizer,
                                 const Surround3DTable::Curve& curve) {
    au::AudioUnit* unit = platformUnit(equalizer);
    if (!unit) {
        return;
    }
    auto consultant = qualityConsultant();
    // Without a consultant the curve goes out at its own gains.
    const float g = consultant ? consultant->equalizerGlobalGain() : 1.0f;
    for (int k = 0; k < curve.bands; ++k) {
        // The parameters of band k lie at a base id plus k, so the third band's gain is kParamGain
        // + 2. Only the gain is scaled by g; frequency and bandwidth are written as the table
        // gives them.
        const auto band = static_cast<au::ParameterId>(k);
        const auto i = static_cast<size_t>(k);
        unit->setParameter(dsp::NBandEQUnit::kParamFilterType + band, au::kScopeGlobal, 0, 0.0f);
        unit->setParameter(dsp::NBandEQUnit::kParamFrequency + band, au::kScopeGlobal, 0, curve.frequency[i]);
        unit->setParameter(dsp::NBandEQUnit::kParamBypassBand + band, au::kScopeGlobal, 0, 0.0f);
        unit->setParameter(dsp::NBandEQUnit::kParamGain + band, au::kScopeGlobal, 0, curve.gain[i] * g);
        unit->setParameter(dsp::NBandEQUnit::kParamBandwidth + band, au::kScopeGlobal, 0, curve.bandwidth[i]);
    }
}

void OrvoMac3DEffect::applyCrossover(au::AudioUnit* woofer, au::AudioUnit* tweeter) {
    // The two filters are set independently, so an absent one does not hold back the other.
    if (woofer) {
        woofer->setParameter(dsp::PassFilterUnit::kParamCutoff, au::kScopeGlobal, 0, kWooferCutoff);
        woofer->setParameter(dsp::PassFilterUnit::kParamResonance, au::kScopeGlobal, 0, 0.0f);
    }
    if (tweeter) {
        tweeter->setParameter(dsp::PassFilterUnit::kParamCutoff, au::kScopeGlobal, 0, kTweeterCutoff);
        tweeter->setParameter(dsp::PassFilterUnit::kParamResonance, au::kScopeGlobal, 0, 0.0f);
    }
}

void OrvoMac3DEffect::lt_apply3DRenderingBands() {
    // Only the equalizers of the current layout are written, so after a change of layout this has
    // to run again. The two-channel layout reads curveStereo, the others curve. The centre, entry
    // 6, gets no curve in any layout.
    switch (layout()) {
    case Layout::TwoChannel:
        for (uint32_t entry : {0u, 2u, 1u, 3u}) {
            applyCurve(stereoModeEqualizerUnitforBus(entry), table_.entry(static_cast<int>(entry)).curveStereo);
        }
        applyCrossover(stereo_.unit(kWooferBand), stereo_.unit(kTweeter));
        break;
    case Layout::FiveOne:
        for (uint32_t entry : {0u, 2u, 1u, 3u}) {
            applyCurve(equalizerUnitforBusFrom5_1DriverAudioEngine(entry), table_.entry(static_cast<int>(entry)).curve);
        }
        applyCrossover(multi_.unit(kMultiWooferBand), multi_.unit(kMultiTweeter));
        break;
    case Layout::SevenOne:
        for (uint32_t entry : {0u, 2u, 1u, 3u, 7u, 8u}) {
            applyCurve(equalizerUnitforBusFrom7_1DriverAudioEngine(entry), table_.entry(static_cast<int>(entry)).curve);
        }
        applyCrossover(multi_.unit(kMultiWooferBand), multi_.unit(kMultiTweeter));
        break;
    }
}

std::optional<float> OrvoMac3DEffect::acceptedValue(uint32_t parameterId, float value) const {
    const std::optional<float> finite = LTOrvo3DEffect::acceptedValue(parameterId, value);
    // Parameters 0 to 8 and 10 to 18 are held to 0 to 1, so 1.7 for parameter 2 becomes 1.
    // Parameter 9 and those above 18 keep what the base class accepted, and a value it refused
    // stays refused.
    if (finite && (parameterId <= 8 || (parameterId >= 10 && parameterId <= 18))) {
        return std::clamp(*finite, 0.0f, 1.0f);
    }
    return finite;
}

void OrvoMac3DEffect::lt_didChangeParameter(uint32_t parameterId) {
    // Muted, switched off or not yet constructed, the effect sends nothing on to mixer, equalizer
    // or curves.
    if (!constructed_ || isMute() || !enable3DProcessing()) {
        return;
    }
    const Layout current = layout();
    int bus = -1;
    int entry = -1;
    // For parameters 0 to 3 the parameter, the mixer bus and the table entry share one number.
    if (parameterId <= 3) {
        bus = static_cast<int>(parameterId);
        entry = bus;
    } else if (parameterId == 6 && current != Layout::TwoChannel) {
        // The centre has bus 4 of the 5.1 mixer and bus 6 of the 7.1 mixer; the two-channel mixer has none.
        bus = current == Layout::FiveOne ? 4 : 6;
        entry = 6;
    } else if (parameterId == 5) {
        if (auto consultant = qualityConsultant()) {
            consultant->setParameter(valueForParameterId(5), kEQWooferState, kUnitTypeGraphicEQ);
        }
    }
    if (bus >= 0) {
        if (au::AudioUnit* mixer = getSurroundMixerUnit()) {
            const Surround3DTable::Entry& e = table_.entry(entry);
            const float on = current == Layout::TwoChannel ? e.stereo.gain : e.multichannel.gain;
            // The parameter acts as a switch and not as a level: any value but 0, 0.5 as well as
            // 1, gives the speaker its table gain for the layout.
            const float gain = valueForParameterId(parameterId) != 0 ? on : kSpeakerOffDb;
            mixer->setParameter(dsp::Mixer3DUnit::kParamGain, au::kScopeInput, static_cast<uint32_t>(bus), gain);
        }
    }
    // Runs for parameters without a bus too. Each pass reads the consultant's global gain anew, so
    // the curves follow it.
    lt_apply3DRenderingBands();
}
