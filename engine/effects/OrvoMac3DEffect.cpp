#include "engine/effects/OrvoMac3DEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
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
#include <cstring>

using surround3d::Content;
using surround3d::Layout;
using Connection = Surround3DNodeSet::Connection;
using FormatStep = Surround3DNodeSet::FormatStep;
using InputBus = Surround3DNodeSet::InputBus;
using Which = Surround3DNodeSet::Which;

namespace {

constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoMac3DEffect";
constexpr const char* kTestTableName = "Zizozo.plist";
constexpr const char* kTestStereoMixName = "StereoMix.plist";
constexpr int P = Surround3DNodeSet::kPrevious;
constexpr float kSpeakerOffDb = -120.0f;
constexpr uint32_t kParameterVolume = 0;
constexpr uint32_t kParameterEnable = 1;
// The graphic equalizer's parameters this effect writes and reads.
constexpr uint32_t kEQIntensity = 1;
constexpr uint32_t kEQMidLevel = 3;
constexpr uint32_t kEQBassLevel = 4;
constexpr uint32_t kEQWooferState = 5;
constexpr uint32_t kEQFullBass = 6;

using O = OrvoMac3DEffect;

std::vector<au::ComponentDescription> stereoComponents() {
    const auto splitter = LTAudioComponentDescription::getSplitterComponentDescription();
    const auto converter = LTAudioComponentDescription::getFormatConverterComponentDescription();
    const auto band = dsp::NBandEQUnit::kDescription;
    return {LTAudioComponentDescription::stereoChanneMixerComponentDescription(),
            LTAudioComponentDescription::get3DComponentDescription(),
            splitter,
            splitter,
            LTAudioComponentDescription::getLowPassDescription(),
            LTAudioComponentDescription::getHighPassDescription(),
            splitter,
            splitter,
            splitter,
            converter,
            converter,
            band,
            band,
            band,
            band};
}

std::vector<au::ComponentDescription> multiComponents() {
    const auto splitter = LTAudioComponentDescription::getSplitterComponentDescription();
    const auto converter = LTAudioComponentDescription::getFormatConverterComponentDescription();
    const auto band = dsp::NBandEQUnit::kDescription;
    const auto mixer = LTAudioComponentDescription::get3DComponentDescription();
    return {converter,
            converter,
            splitter,
            splitter,
            splitter,
            splitter,
            splitter,
            splitter,
            splitter,
            splitter,
            LTAudioComponentDescription::getLowPassDescription(),
            LTAudioComponentDescription::getHighPassDescription(),
            band,
            band,
            band,
            band,
            band,
            band,
            mixer,
            mixer,
            LTAudioComponentDescription::multiChannelMixerComponentDescription()};
}

const std::vector<Connection> kStereoWiring = {{P, 0, O::kRootSplitter, 0},
                                               {O::kRootSplitter, 0, O::kSurroundRootSplitter, 0},
                                               {O::kRootSplitter, 1, O::kFilterSplitter, 0},
                                               {O::kFilterSplitter, 0, O::kWooferBand, 0},
                                               {O::kFilterSplitter, 1, O::kTweeter, 0},
                                               {O::kSurroundRootSplitter, 0, O::kLeftConverter, 0},
                                               {O::kSurroundRootSplitter, 1, O::kRightConverter, 0},
                                               {O::kLeftConverter, 0, O::kLeftSplitter, 0},
                                               {O::kRightConverter, 0, O::kRightSplitter, 0},
                                               {O::kLeftSplitter, 0, O::kBand0, 0},
                                               {O::kLeftSplitter, 1, O::kBand1, 0},
                                               {O::kRightSplitter, 0, O::kBand2, 0},
                                               {O::kRightSplitter, 1, O::kBand3, 0},
                                               {O::kBand0, 0, O::kSurroundMixer, 0},
                                               {O::kBand1, 0, O::kSurroundMixer, 1},
                                               {O::kBand2, 0, O::kSurroundMixer, 2},
                                               {O::kBand3, 0, O::kSurroundMixer, 3},
                                               {O::kSurroundMixer, 0, O::kOwnNode, 0}};
const std::vector<Connection> kStereoCrossoverWiring = {{O::kWooferBand, 0, O::kOwnNode, 1},
                                                        {O::kTweeter, 0, O::kOwnNode, 2}};

const std::vector<Connection> kFiveOneWiring = {{P, 0, O::kPassthrough, 0},
                                                {O::kPassthrough, 0, O::kConverter, 0},
                                                {O::kConverter, 0, O::kMultiRootSplitter, 0},
                                                {O::kMultiRootSplitter, 0, O::kMultiSurroundRootSplitter, 0},
                                                {O::kMultiRootSplitter, 1, O::kMultiFilterSplitter, 0},
                                                {O::kMultiSurroundRootSplitter, 0, O::kMultiSurroundSplitter, 0},
                                                {O::kMultiSurroundSplitter, 0, O::kMultiLeftSplitter, 0},
                                                {O::kMultiSurroundSplitter, 1, O::kMultiRightSplitter, 0},
                                                {O::kMultiFilterSplitter, 0, O::kMultiWooferBand, 0},
                                                {O::kMultiFilterSplitter, 1, O::kMultiTweeter, 0},
                                                {O::kMultiLeftSplitter, 0, O::kMultiBand0, 0},
                                                {O::kMultiLeftSplitter, 1, O::kMultiBand1, 0},
                                                {O::kMultiRightSplitter, 0, O::kMultiBand2, 0},
                                                {O::kMultiRightSplitter, 1, O::kMultiBand3, 0},
                                                {O::kMultiBand0, 0, O::kMixer51, 0},
                                                {O::kMultiBand1, 0, O::kMixer51, 1},
                                                {O::kMultiBand2, 0, O::kMixer51, 2},
                                                {O::kMultiBand3, 0, O::kMixer51, 3},
                                                {O::kMultiSurroundRootSplitter, 1, O::kMixer51, 4},
                                                {O::kMixer51, 0, O::kFinalMixer, 0},
                                                {O::kMultiWooferBand, 0, O::kFinalMixer, 1},
                                                {O::kMultiTweeter, 0, O::kFinalMixer, 2}};

const std::vector<Connection> kSevenOneWiring = {{P, 0, O::kPassthrough, 0},
                                                 {O::kPassthrough, 0, O::kConverter, 0},
                                                 {O::kConverter, 0, O::kMultiRootSplitter, 0},
                                                 {O::kMultiRootSplitter, 0, O::kMultiSurroundRootSplitter, 0},
                                                 {O::kMultiRootSplitter, 1, O::kMultiFilterSplitter, 0},
                                                 {O::kMultiSurroundRootSplitter, 0, O::kMultiSurroundSplitter, 0},
                                                 {O::kMultiSurroundSplitter, 0, O::kFrontRearSplitter, 0},
                                                 {O::kMultiSurroundSplitter, 1, O::kSideSplitter, 0},
                                                 {O::kMultiFilterSplitter, 0, O::kMultiWooferBand, 0},
                                                 {O::kMultiFilterSplitter, 1, O::kMultiTweeter, 0},
                                                 {O::kFrontRearSplitter, 0, O::kMultiLeftSplitter, 0},
                                                 {O::kFrontRearSplitter, 1, O::kMultiRightSplitter, 0},
                                                 {O::kMultiLeftSplitter, 0, O::kMultiBand0, 0},
                                                 {O::kMultiLeftSplitter, 1, O::kMultiBand1, 0},
                                                 {O::kMultiRightSplitter, 0, O::kMultiBand2, 0},
                                                 {O::kMultiRightSplitter, 1, O::kMultiBand3, 0},
                                                 {O::kSideSplitter, 0, O::kMultiBand4, 0},
                                                 {O::kSideSplitter, 1, O::kMultiBand5, 0},
                                                 {O::kMultiBand0, 0, O::kMixer71, 0},
                                                 {O::kMultiBand1, 0, O::kMixer71, 1},
                                                 {O::kMultiBand2, 0, O::kMixer71, 2},
                                                 {O::kMultiBand3, 0, O::kMixer71, 3},
                                                 {O::kMultiBand4, 0, O::kMixer71, 4},
                                                 {O::kMultiBand5, 0, O::kMixer71, 5},
                                                 {O::kMultiSurroundRootSplitter, 1, O::kMixer71, 6},
                                                 {O::kMixer71, 0, O::kFinalMixer, 0},
                                                 {O::kMultiWooferBand, 0, O::kFinalMixer, 1},
                                                 {O::kMultiTweeter, 0, O::kFinalMixer, 2}};

const std::vector<FormatStep> kStereoInputFormats = {{O::kRootSplitter, 0, Which::F},
                                                     {O::kFilterSplitter, 0, Which::F},
                                                     {O::kWooferBand, 0, Which::F},
                                                     {O::kTweeter, 0, Which::F},
                                                     {O::kSurroundRootSplitter, 0, Which::F},
                                                     {O::kLeftConverter, 0, Which::F},
                                                     {O::kRightConverter, 0, Which::F},
                                                     {O::kLeftSplitter, 0, Which::M},
                                                     {O::kRightSplitter, 0, Which::M},
                                                     {O::kBand0, 0, Which::M},
                                                     {O::kBand1, 0, Which::M},
                                                     {O::kBand2, 0, Which::M},
                                                     {O::kBand3, 0, Which::M},
                                                     {O::kSurroundMixer, 0, Which::M},
                                                     {O::kSurroundMixer, 1, Which::M},
                                                     {O::kSurroundMixer, 2, Which::M},
                                                     {O::kSurroundMixer, 3, Which::M},
                                                     {O::kOwnNode, 0, Which::F},
                                                     {O::kOwnNode, 1, Which::F},
                                                     {O::kOwnNode, 2, Which::F}};
const std::vector<FormatStep> kStereoOutputFormats = {{O::kRootSplitter, 0, Which::F},
                                                      {O::kRootSplitter, 1, Which::F},
                                                      {O::kFilterSplitter, 0, Which::F},
                                                      {O::kFilterSplitter, 1, Which::F},
                                                      {O::kWooferBand, 0, Which::F},
                                                      {O::kTweeter, 0, Which::F},
                                                      {O::kSurroundRootSplitter, 0, Which::F},
                                                      {O::kSurroundRootSplitter, 1, Which::F},
                                                      {O::kLeftConverter, 0, Which::M},
                                                      {O::kRightConverter, 0, Which::M},
                                                      {O::kLeftSplitter, 0, Which::M},
                                                      {O::kLeftSplitter, 1, Which::M},
                                                      {O::kRightSplitter, 0, Which::M},
                                                      {O::kRightSplitter, 1, Which::M},
                                                      {O::kBand0, 0, Which::M},
                                                      {O::kBand1, 0, Which::M},
                                                      {O::kBand2, 0, Which::M},
                                                      {O::kBand3, 0, Which::M},
                                                      {O::kSurroundMixer, 0, Which::F},
                                                      {O::kOwnNode, 0, Which::F}};

std::vector<FormatStep> multiInputFormats() {
    std::vector<FormatStep> steps = {{O::kPassthrough, 0, Which::F}, {O::kConverter, 0, Which::F}};
    for (int node = O::kMultiRootSplitter; node <= O::kMultiBand5; ++node) {
        steps.push_back({node, 0, Which::M});
    }
    for (uint32_t bus = 0; bus < 5; ++bus) {
        steps.push_back({O::kMixer51, bus, Which::M});
    }
    for (uint32_t bus = 0; bus < 7; ++bus) {
        steps.push_back({O::kMixer71, bus, Which::M});
    }
    for (uint32_t bus = 0; bus < 3; ++bus) {
        steps.push_back({O::kFinalMixer, bus, Which::M});
    }
    return steps;
}

std::vector<FormatStep> multiOutputFormats() {
    std::vector<FormatStep> steps = {{O::kPassthrough, 0, Which::F}, {O::kConverter, 0, Which::M}};
    for (int node :
         {O::kMultiRootSplitter, O::kMultiSurroundRootSplitter, O::kMultiSurroundSplitter, O::kMultiFilterSplitter,
          O::kSideSplitter, O::kFrontRearSplitter, O::kMultiLeftSplitter, O::kMultiRightSplitter}) {
        steps.push_back({node, 0, Which::M});
        steps.push_back({node, 1, Which::M});
    }
    for (int node = O::kMultiBand0; node <= O::kMultiBand5; ++node) {
        steps.push_back({node, 0, Which::M});
    }
    for (int node : {O::kMultiWooferBand, O::kMultiTweeter, O::kMixer51, O::kMixer71, O::kFinalMixer}) {
        steps.push_back({node, 0, Which::M});
    }
    return steps;
}

const std::vector<InputBus> kStereoDisconnection = {
    {O::kRootSplitter, 0},  {O::kFilterSplitter, 0}, {O::kSurroundRootSplitter, 0},
    {O::kLeftConverter, 0}, {O::kRightConverter, 0}, {O::kLeftSplitter, 0},
    {O::kRightSplitter, 0}, {O::kBand0, 0},          {O::kBand1, 0},
    {O::kBand2, 0},         {O::kBand3, 0},          {O::kSurroundMixer, 0},
    {O::kSurroundMixer, 1}, {O::kSurroundMixer, 2},  {O::kSurroundMixer, 3},
    {O::kWooferBand, 0},    {O::kTweeter, 0},        {O::kOwnNode, 0},
    {O::kOwnNode, 1},       {O::kOwnNode, 2}};

// The multichannel disconnection in the order of an engine that wants it reversed from the connection (final mixer
// first); the other order is this list backwards.
std::vector<InputBus> multiDisconnection(bool sevenOne) {
    std::vector<InputBus> steps = {{O::kFinalMixer, 0}, {O::kFinalMixer, 1}, {O::kFinalMixer, 2}};
    const int mixer = sevenOne ? O::kMixer71 : O::kMixer51;
    for (uint8_t bus = 0; bus < (sevenOne ? 7 : 5); ++bus) {
        steps.push_back({mixer, bus});
    }
    for (int band = O::kMultiBand0; band <= (sevenOne ? O::kMultiBand5 : O::kMultiBand3); ++band) {
        steps.push_back({band, 0});
    }
    steps.push_back({O::kMultiWooferBand, 0});
    steps.push_back({O::kMultiTweeter, 0});
    steps.push_back({O::kMultiRightSplitter, 0});
    steps.push_back({O::kMultiLeftSplitter, 0});
    if (sevenOne) {
        steps.push_back({O::kFrontRearSplitter, 0});
        steps.push_back({O::kSideSplitter, 0});
    }
    for (int node : {O::kMultiFilterSplitter, O::kMultiSurroundSplitter, O::kMultiSurroundRootSplitter,
                     O::kMultiRootSplitter, O::kConverter, O::kPassthrough}) {
        steps.push_back({node, 0});
    }
    return steps;
}

const std::vector<int> kStereoRemovalOrder = {O::kSurroundRootSplitter,
                                              O::kLeftSplitter,
                                              O::kRightSplitter,
                                              O::kLeftConverter,
                                              O::kRightConverter,
                                              O::kBand0,
                                              O::kBand1,
                                              O::kBand2,
                                              O::kBand3,
                                              O::kSurroundMixer,
                                              O::kRootSplitter,
                                              O::kWooferBand,
                                              O::kTweeter,
                                              O::kFilterSplitter};

void setMixerBusCount(au::AudioUnit* unit, uint32_t buses) {
    if (unit) {
        unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, buses);
    }
}

// Volume (and enable, for the multichannel mixer) of every input and the output volume at 1.
void openMixer(au::AudioUnit* unit, bool withEnable) {
    if (!unit) {
        return;
    }
    for (uint32_t bus = 0; bus < unit->elementCount(au::kScopeInput); ++bus) {
        if (withEnable) {
            unit->setParameter(kParameterEnable, au::kScopeInput, bus, 1.0f);
        }
        unit->setParameter(kParameterVolume, au::kScopeInput, bus, 1.0f);
    }
    unit->setParameter(kParameterVolume, au::kScopeOutput, 0, 1.0f);
}

float mean(float a, float b) {
    return static_cast<float>((double(a) + double(b)) / 2.0);
}

// out = from x gain over a buffer's samples (or the buffer scaled in place when there is nothing to copy). // real-time
void copyScaled(au::AudioBuffer& buffer, const float* from, float gain) noexcept {
    float* out = buffer.floats();
    if (!out) {
        return;
    }
    const uint32_t n = std::min(buffer.floatCount(), Surround3DChannelCache::kSlotFrames);
    dsp::multiply(from ? from : out, 1, gain, out, 1, n);
}

// real-time
void scale(au::AudioBuffer& buffer, float gain) noexcept {
    if (buffer.data) {
        dsp::multiply(buffer.floats(), 1, gain, buffer.floats(), 1, buffer.floatCount());
    }
}

} // namespace

OrvoMac3DEffect::OrvoMac3DEffect()
    : LTOrvo3DEffect(kUnitType3DSurround), stereo_(stereoComponents()), multi_(multiComponents()),
      leftData_(LTMaximumFramesPerSlice, 0.0f), rightData_(LTMaximumFramesPerSlice, 0.0f), left_(512), right_(512) {
    setComponentDescription(LTAudioComponentDescription::stereoChanneMixerComponentDescription());
    setSurroundProperties(LTDataStore::dataStore().dataValuesforRenderingUnit3WithplistName(plistName()));
    setQualitySetting(1);
    setReduceBass(true);
    // Creation values go to the store without the change hooks: nothing exists yet to push them to.
    for (uint32_t speaker = 0; speaker <= 5; ++speaker) {
        setValueForParameter(1.0f, speaker);
    }
    // The analysers take a whole slice per call without growing on the render thread.
    left_.reserve(static_cast<int32_t>(LTMaximumFramesPerSlice));
    right_.reserve(static_cast<int32_t>(LTMaximumFramesPerSlice));
    setFullBassValue(0.41f);
    constructed_ = true;
}

OrvoMac3DEffect::~OrvoMac3DEffect() {
    lt_removeRenderNotification();
}

void OrvoMac3DEffect::setSurroundProperties(fnd::Value properties) {
    surroundProperties_ = std::move(properties);
    table_ = Surround3DTable::fromValue(surroundProperties_);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and unloading

void OrvoMac3DEffect::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    setComponentDescription(LTAudioComponentDescription::stereoChanneMixerComponentDescription());
    if (audioUnit()) {
        unloadAudioNodesFromEngine(*engine);
    }
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    stereo_.load(engine, [weak, engine, completion](Surround3DNodeSet::Nodes nodes, std::optional<fnd::Error>) {
        auto self = std::static_pointer_cast<OrvoMac3DEffect>(weak.lock());
        if (!self) {
            completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUninitialized));
            return;
        }
        self->stereo_.adopt(std::move(nodes));
        self->setAudioUnit(self->stereo_.node(kOwnNode));
        self->setIsInGraphState(self->audioUnit() != nullptr);
        setMixerBusCount(self->stereo_.unit(kSurroundMixer), 4);
        setMixerBusCount(self->stereo_.unit(kOwnNode), 3);
        openMixer(self->stereo_.unit(kOwnNode), false);
        // The two-channel set's error is not passed on: the multichannel set's decides the load.
        self->multi_.load(engine,
                          [weak, completion](Surround3DNodeSet::Nodes multiNodes, std::optional<fnd::Error> error) {
                              auto me = std::static_pointer_cast<OrvoMac3DEffect>(weak.lock());
                              if (!me) {
                                  completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUninitialized));
                                  return;
                              }
                              me->multi_.adopt(std::move(multiNodes));
                              setMixerBusCount(me->multi_.unit(kMixer51), 5);
                              setMixerBusCount(me->multi_.unit(kMixer71), 7);
                              setMixerBusCount(me->multi_.unit(kFinalMixer), 3);
                              openMixer(me->multi_.unit(kFinalMixer), true);
                              completion(std::move(error));
                          });
    });
}

au::OSStatus OrvoMac3DEffect::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    lt_removeRenderNotification();
    removeAudioNodeFromGraph(engine);
    stereo_.setNode(kOwnNode, nullptr);
    stereo_.unload(engine, kStereoRemovalOrder);
    multi_.unload(engine);
    setHasActiveConnectionState(false);
    setIsInGraphState(false);
    return au::kNoErr;
}

au::OSStatus OrvoMac3DEffect::applySettings() {
    multiChannelCount_ = 0;
    audioContentSourceMode_ = 2;
    renderSourceMode_.store(2, std::memory_order_relaxed);
    setIsPaused(false);
    const au::OSStatus status = LTOrvo3DEffect::applySettings();
    lt_addRenderNotification();
    lt_setEqualizerBands();
    lt_initializeParameters();
    defineEQCorrection();
    applySpatialBass();
    setPacesRenderResults(true);
    return status;
}

au::OSStatus OrvoMac3DEffect::unloadSettings() {
    const au::OSStatus status = LTOrvo3DEffect::unloadSettings();
    lt_removeRenderNotification();
    setPacesRenderResults(false);
    cache_.clear();
    multiChannelCount_ = 0;
    return status;
}

void OrvoMac3DEffect::applyInitialValues() {
    lt_initializeParameters();
    lt_setEqualizerBands();
    defineEQCorrection();
    applySpatialBass();
}

// ---------------------------------------------------------------------------------------------------------------
// Formats

void OrvoMac3DEffect::setInputFormat(const au::StreamDescription& format) {
    fnd::Log::writef(fnd::LogLevel::Debug, kEngineLogComponent, "setInputFormat %d",
                     static_cast<int>(format.channelsPerFrame));
    LTOrvo3DEffect::setInputFormat(format);
}

au::StreamDescription OrvoMac3DEffect::mixerFormat(au::AudioUnit* mixer, const au::StreamDescription& format) const {
    au::StreamDescription m = mixer ? mixer->streamFormat(au::kScopeInput, 0) : au::StreamDescription{};
    if (m.channelsPerFrame == 0) {
        m = au::StreamDescription::float32(format.sampleRate, 2);
    }
    m.sampleRate = format.sampleRate;
    return m;
}

// The two-channel network only ever plays two channels, and its units stay in the engine unconnected while another
// layout plays: it is formatted for two channels at the chain's rate, so that the engine can still initialize its
// mixers, which take no other output.
static au::StreamDescription twoChannelsOf(const au::StreamDescription& format) {
    au::StreamDescription two = au::StreamDescription::float32(format.sampleRate, 2);
    return format.channelsPerFrame == 2 ? format : two;
}

au::OSStatus OrvoMac3DEffect::applyInputFormat(const au::StreamDescription& format) {
    const au::StreamDescription two = twoChannelsOf(format);
    stereo_.applyFormats(kStereoInputFormats, true, two, mixerFormat(stereo_.unit(kSurroundMixer), two));
    static const std::vector<FormatStep> multiSteps = multiInputFormats();
    multi_.applyFormats(multiSteps, true, format, mixerFormat(multi_.unit(kMixer51), format));
    return au::kNoErr;
}

au::OSStatus OrvoMac3DEffect::applyOutputFormat(const au::StreamDescription& format) {
    const au::StreamDescription two = twoChannelsOf(format);
    stereo_.applyFormats(kStereoOutputFormats, false, two, mixerFormat(stereo_.unit(kSurroundMixer), two));
    multiChannelCount_ = static_cast<uint16_t>(format.channelsPerFrame);
    static const std::vector<FormatStep> multiSteps = multiOutputFormats();
    multi_.applyFormats(multiSteps, false, format, mixerFormat(multi_.unit(kMixer51), format));
    // The channel cache is made here, while nothing renders, for as many channels as the pass-through delivers.
    initializeCacheBuffer(multiChannelCount_);
    return au::kNoErr;
}

au::StreamDescription OrvoMac3DEffect::supportedOutputFormat() const {
    au::StreamDescription format = LTOrvo3DEffect::supportedOutputFormat();
    if (enable3DProcessing()) {
        format = au::StreamDescription::float32(format.sampleRate, 2);
    }
    return format;
}

au::OSStatus OrvoMac3DEffect::setMaximumFramesPerSlice(uint32_t frames) {
    stereo_.setMaximumFramesPerSlice(frames);
    multi_.setMaximumFramesPerSlice(frames);
    return au::kNoErr;
}

void OrvoMac3DEffect::initializeCacheBuffer(uint32_t count) {
    if (cache_.count() == count) {
        cache_.zero(count);
    } else {
        cache_.prepare(count);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Connecting

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::getInputAudioUnit() const {
    if (!enable3DProcessing()) {
        return multi_.node(kPassthrough);
    }
    return layout() == Layout::TwoChannel ? stereo_.node(kRootSplitter) : multi_.node(kPassthrough);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::getOutputAudioUnit() const {
    if (!enable3DProcessing()) {
        return multi_.node(kPassthrough);
    }
    return layout() == Layout::TwoChannel ? audioUnit() : multi_.node(kFinalMixer);
}

au::OSStatus OrvoMac3DEffect::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    fadeInLevel_.store(0, std::memory_order_relaxed);
    if (!enable3DProcessing()) {
        const au::OSStatus status =
            previous ? engine.connectSource(previous->getOutputAudioUnit(), multi_.node(kPassthrough),
                                            static_cast<uint8_t>(previous->outputBusNumber()), 0)
                     : au::kNoErr;
        if (status != au::kNoErr) {
            printAudioSystemError(status, kSourcePath, __LINE__);
            return status;
        }
        setHasActiveConnectionState(true);
        return au::kNoErr;
    }
    switch (layout()) {
    case Layout::TwoChannel: {
        const au::OSStatus status = connectStereo(previous, engine);
        setHasActiveConnectionState(true);
        return status;
    }
    case Layout::FiveOne:
    case Layout::SevenOne: {
        const au::OSStatus status = connectMultiChannel(previous, engine, layout() == Layout::SevenOne);
        if (status != au::kNoErr) {
            return status;
        }
        setHasActiveConnectionState(true);
        return au::kNoErr;
    }
    }
    return au::kNoErr;
}

au::OSStatus OrvoMac3DEffect::connectStereo(OrvoEffect* previous, LTAudioEngine& engine) {
    const bool unitLevel = previous && previous->isAudioUnitWithoutNode();
    const auto source = previous ? previous->getOutputAudioUnit() : nullptr;
    au::OSStatus status = stereo_.connect(kStereoWiring, source, 0, unitLevel, engine, false);
    auto consultant = qualityConsultant();
    if (!(consultant && consultant->useGlobal())) {
        status = stereo_.connect(kStereoCrossoverWiring, source, 0, unitLevel, engine, false);
    }
    return status;
}

au::OSStatus OrvoMac3DEffect::connectMultiChannel(OrvoEffect* previous, LTAudioEngine& engine, bool sevenOne) {
    const bool unitLevel = previous && previous->isAudioUnitWithoutNode();
    const auto source = previous ? previous->getOutputAudioUnit() : nullptr;
    const auto bus = previous ? static_cast<uint8_t>(previous->outputBusNumber()) : uint8_t{0};
    return multi_.connect(sevenOne ? kSevenOneWiring : kFiveOneWiring, source, bus, unitLevel, engine, true);
}

au::OSStatus OrvoMac3DEffect::removeConnectionfromGraph(LTAudioEngine& engine) {
    if (!hasActiveConnection()) {
        return au::kNoErr;
    }
    fadeInLevel_.store(0, std::memory_order_relaxed);
    if (enable3DProcessing()) {
        disconnectLayout(engine);
    } else {
        engine.disconnectDestinationNode(multi_.node(kPassthrough), 0);
    }
    setHasActiveConnectionState(false);
    return au::kNoErr;
}

void OrvoMac3DEffect::disconnectLayout(LTAudioEngine& engine) {
    if (layout() == Layout::TwoChannel) {
        Surround3DNodeSet::disconnect(stereo_, kStereoDisconnection, engine);
        return;
    }
    std::vector<InputBus> steps = multiDisconnection(layout() == Layout::SevenOne);
    if (!engine.requiresDisconnectionInReverseOrderOfConnection()) {
        std::reverse(steps.begin(), steps.end());
    }
    Surround3DNodeSet::disconnect(multi_, steps, engine);
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

void OrvoMac3DEffect::setFullBassValue(float value) {
    const auto stored = static_cast<float>((double(value) + 0.32) * double(1.3333334f));
    LTOrvo3DEffect::setFullBassValue(stored);
    if (auto consultant = qualityConsultant()) {
        consultant->setParameter(stored, kEQFullBass, kUnitTypeGraphicEQ);
    }
}

void OrvoMac3DEffect::setQualitySetting(int64_t value) {
    LTOrvo3DEffect::setQualitySetting(value);
    numberOfBands_ = 5.0f;
    if (!constructed_) {
        return;
    }
    lt_setEqualizerBands();
    lt_apply3DRenderingBands();
    setSpatialization(stereo_.unit(kSurroundMixer), 4);
    setSpatialization(multi_.unit(kMixer51), 5);
    setSpatialization(multi_.unit(kMixer71), 7);
}

void OrvoMac3DEffect::setPause(bool pause) {
    auto consultant = qualityConsultant();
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
    const uint32_t room = value ? 0 : 1;
    for (au::AudioUnit* mixer : {stereo_.unit(kSurroundMixer), multi_.unit(kMixer51), multi_.unit(kMixer71)}) {
        if (mixer) {
            mixer->setPropertyValue(dsp::Mixer3DUnit::kPropertyReverbRoomType, au::kScopeGlobal, 0, room);
        }
    }
    left_.setSoftMode(value);
    right_.setSoftMode(value);
}

void OrvoMac3DEffect::setMute(bool mute) {
    LTOrvo3DEffect::setMute(mute);
    defineEQCorrection();
}

void OrvoMac3DEffect::pause() {
    lt_removeRenderNotification();
    LTOrvo3DEffect::pause();
}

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

void OrvoMac3DEffect::updateAudioSourceMode(uint64_t mode) {
    if (mode == audioContentSourceMode_) {
        return;
    }
    audioContentSourceMode_ = mode;
    defineEQCorrection();
    applySpatialBass();
    applySourceBypass();
}

// Multichannel content is placed by the speakers themselves, so their band equalizers step aside for it: in 5.1
// the four speakers' for content of several channels, in 7.1 the six speakers' for it and for eight channels.
void OrvoMac3DEffect::applySourceBypass() {
    const Layout current = layout();
    if (current == Layout::TwoChannel || !enable3DProcessing()) {
        return;
    }
    const uint64_t mode = audioContentSourceMode_;
    const bool sevenOne = current == Layout::SevenOne;
    const uint32_t flag = (mode == 3 || (sevenOne && mode == 4)) ? 1 : 0;
    for (int band = kMultiBand0; band <= (sevenOne ? kMultiBand5 : kMultiBand3); ++band) {
        if (au::AudioUnit* unit = multi_.unit(band)) {
            unit->setPropertyValue(au::kPropertyBypassEffect, au::kScopeGlobal, 0, flag);
        }
    }
}

bool OrvoMac3DEffect::isSurroundSoundSourcePlayback() const {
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
    consultant->setParameter(mean(left_.bassFactor, right_.bassFactor), kEQBassLevel, kUnitTypeGraphicEQ);
}

void OrvoMac3DEffect::applyRenderResults() {
    std::optional<RenderReport> mid;
    std::optional<RenderReport> mode;
    while (auto next = reports_.pop()) {
        (next->kind == RenderReport::kMidLevel ? mid : mode) = next;
    }
    if (mid) {
        auto consultant = qualityConsultant();
        if (consultant) {
            consultant->setParameter(mid->mid, kEQMidLevel, kUnitTypeGraphicEQ);
            consultant->setParameter(mid->bass, kEQBassLevel, kUnitTypeGraphicEQ);
        }
    }
    if (mode) {
        updateAudioSourceMode(mode->mode);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Speakers, placement and curves

std::vector<std::pair<uint32_t, int>> OrvoMac3DEffect::mixerBusEntries(Layout layout) {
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
        if (LTDataStore::flag(*test, "TestMode", false) && (*test)["SurroundProperties"].isDictionary()) {
            setSurroundProperties((*test)["SurroundProperties"]);
        }
    }
    if (auto mix = LTDataStore::developerTestFile(kTestStereoMixName)) {
        const Surround3DStereoMix values = Surround3DStereoMix::fromValue(*mix);
        testLeftFront_.store(values.leftFront, std::memory_order_relaxed);
        testRightFront_.store(values.rightFront, std::memory_order_relaxed);
        testCenter_.store(values.center, std::memory_order_relaxed);
        hasTestMix_.store(true, std::memory_order_release);
    } else {
        hasTestMix_.store(false, std::memory_order_release);
    }
}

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
    return stereo_.node(entry >= 1 && entry <= 3 ? kBand0 + static_cast<int>(entry) : kBand0);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::equalizerUnitforBusFrom5_1DriverAudioEngine(uint32_t entry) const {
    return multi_.node(entry >= 1 && entry <= 3 ? kMultiBand0 + static_cast<int>(entry) : kMultiBand0);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::equalizerUnitforBusFrom7_1DriverAudioEngine(uint32_t entry) const {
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
    const float g = consultant ? consultant->equalizerGlobalGain() : 1.0f;
    for (int k = 0; k < curve.bands; ++k) {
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

void OrvoMac3DEffect::lt_didChangeParameter(uint32_t parameterId) {
    if (!constructed_ || isMute() || !enable3DProcessing()) {
        return;
    }
    const Layout current = layout();
    int bus = -1;
    int entry = -1;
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
            const float gain = valueForParameterId(parameterId) != 0 ? on : kSpeakerOffDb;
            mixer->setParameter(dsp::Mixer3DUnit::kParamGain, au::kScopeInput, static_cast<uint32_t>(bus), gain);
        }
    }
    lt_apply3DRenderingBands();
}

// ---------------------------------------------------------------------------------------------------------------
// Render notifications: installing them

void OrvoMac3DEffect::addNotification(const std::shared_ptr<LTAudioEngineNode>& node, au::RenderProc proc) {
    au::AudioUnit* unit = platformUnit(node);
    if (unit && unit->addRenderNotify(proc, this) == au::kNoErr) {
        notifications_.push_back({node, proc});
    }
}

void OrvoMac3DEffect::lt_addRenderNotification() {
    lt_removeRenderNotification();
    const Layout current = layout();
    renderLayout_.store(static_cast<int>(current), std::memory_order_relaxed);
    if (!enable3DProcessing()) {
        addNotification(multi_.node(kPassthrough), &OrvoMac3DEffect::levelOnly);
        return;
    }
    if (current == Layout::TwoChannel) {
        addNotification(stereo_.node(kSurroundRootSplitter), &OrvoMac3DEffect::captureInput);
        addNotification(stereo_.node(kLeftSplitter), &OrvoMac3DEffect::stereoLeftFeeds);
        addNotification(stereo_.node(kRightSplitter), &OrvoMac3DEffect::stereoRightFeeds);
        addNotification(stereo_.node(kWooferBand), &OrvoMac3DEffect::wooferGain);
        addNotification(stereo_.node(kTweeter), &OrvoMac3DEffect::tweeterGain);
        addNotification(stereo_.node(kFilterSplitter), &OrvoMac3DEffect::analyserFeed);
        return;
    }
    addNotification(multi_.node(kPassthrough), &OrvoMac3DEffect::channelCache);
    addNotification(multi_.node(kMultiLeftSplitter), &OrvoMac3DEffect::leftFeeds);
    addNotification(multi_.node(kMultiRightSplitter), &OrvoMac3DEffect::rightFeeds);
    if (current == Layout::SevenOne) {
        addNotification(multi_.node(kSideSplitter), &OrvoMac3DEffect::sideFeeds);
    }
    addNotification(multi_.node(kMultiSurroundRootSplitter), &OrvoMac3DEffect::centreFeed);
    addNotification(multi_.node(kMultiFilterSplitter), &OrvoMac3DEffect::crossoverFeeds);
    addNotification(multi_.node(kMultiWooferBand), &OrvoMac3DEffect::wooferGain);
    addNotification(multi_.node(kMultiTweeter), &OrvoMac3DEffect::tweeterGain);
}

void OrvoMac3DEffect::lt_removeRenderNotification() {
    for (const Notification& n : notifications_) {
        if (au::AudioUnit* unit = platformUnit(n.node)) {
            unit->removeRenderNotify(n.proc, this);
        }
    }
    notifications_.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Render notifications: the render code

// real-time
void OrvoMac3DEffect::report(const RenderReport& next) noexcept {
    RenderReport& pending = next.kind == RenderReport::kMidLevel ? pendingMid_ : pendingMode_;
    bool& isPending = next.kind == RenderReport::kMidLevel ? midPending_ : modePending_;
    pending = next;
    isPending = !reports_.push(next);
    // Whatever could not be handed over before goes with the next report of the other kind too.
    RenderReport& other = next.kind == RenderReport::kMidLevel ? pendingMode_ : pendingMid_;
    bool& otherPending = next.kind == RenderReport::kMidLevel ? modePending_ : midPending_;
    if (otherPending) {
        otherPending = !reports_.push(other);
    }
}

// real-time
float OrvoMac3DEffect::level(uint32_t speaker) const noexcept {
    return renderValueForParameterId(speaker) != 0 ? renderValueForParameterId(10 + speaker) : 0.0f;
}

// real-time
float OrvoMac3DEffect::intensity() const noexcept {
    const LTQualityConsultant* consultant = renderConsultant();
    return consultant ? consultant->renderQualityParameter(kEQIntensity, kUnitTypeGraphicEQ) : 0.0f;
}

// real-time
bool OrvoMac3DEffect::postRender(const uint32_t* flags, const au::BufferList* data) noexcept {
    return flags && (*flags & au::kRenderActionPostRender) && data;
}

// real-time
au::OSStatus OrvoMac3DEffect::captureInput(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                           uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const uint32_t n = std::min(frames, LTMaximumFramesPerSlice);
    for (uint32_t i = 0; i < data->count() && i < 2; ++i) {
        const float* samples = (*data)[i].floats();
        if (!samples) {
            continue;
        }
        if (i == 0 && bus == 0) {
            std::memcpy(self->leftData_.data(), samples, n * sizeof(float));
        } else if (i == 1) {
            std::memcpy(self->rightData_.data(), samples, n * sizeof(float));
        }
    }
    return au::kNoErr;
}

// Each speaker's feed goes on its own splitter bus, in every buffer: the 3D mixer plays a stereo input as the mean
// of its channels, so a feed must not share a bus with another speaker's. // real-time
au::OSStatus OrvoMac3DEffect::stereoLeftFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                              uint32_t, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const float gain = self->level(bus == 0 ? 0 : 1) * surround3d::kStereoSpeakerFeed;
    for (uint32_t i = 0; i < data->count(); ++i) {
        copyScaled((*data)[i], self->leftData_.data(), gain);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::stereoRightFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                               uint32_t, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const float gain = self->level(bus == 0 ? 2 : 3) * surround3d::kStereoSpeakerFeed;
    for (uint32_t i = 0; i < data->count(); ++i) {
        copyScaled((*data)[i], self->rightData_.data(), gain);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::wooferGain(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t,
                                         au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    surround3d::WooferInputs in;
    in.intensity = self->intensity();
    float fade = self->fadeInLevel_.load(std::memory_order_relaxed);
    fade = surround3d::nextFadeIn(fade);
    self->fadeInLevel_.store(fade, std::memory_order_relaxed);
    in.fadeIn = fade;
    in.fullBassValue = self->fullBassValue();
    in.reduceBass = self->reduceBass();
    in.wooferOn = self->renderValueForParameterId(5);
    in.level = in.wooferOn != 0 ? self->renderValueForParameterId(15) : 0.0f;
    in.tapCapture = self->useTapBasedUnit();
    in.twoChannelLayout = self->renderLayout_.load(std::memory_order_relaxed) == int(Layout::TwoChannel);
    for (uint32_t i = 0; i < data->count(); ++i) {
        in.bassFactor = (i == 0 ? self->left_ : self->right_).bassFactor;
        scale((*data)[i], surround3d::wooferGain(in));
    }
    if (self->left_.midChanged || self->right_.midChanged) {
        RenderReport next;
        next.kind = RenderReport::kMidLevel;
        next.mid = mean(self->left_.midFactor, self->right_.midFactor);
        next.bass = mean(self->left_.bassFactor, self->right_.bassFactor);
        self->report(next);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::tweeterGain(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t,
                                          au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    surround3d::TweeterInputs in;
    in.intensity = self->intensity();
    in.reduceTreble = self->reduceTreble();
    in.tweeterOn = self->renderValueForParameterId(4);
    in.level = in.tweeterOn != 0 ? self->renderValueForParameterId(14) : 0.0f;
    in.tapCapture = self->useTapBasedUnit();
    in.twoChannelLayout = self->renderLayout_.load(std::memory_order_relaxed) == int(Layout::TwoChannel);
    for (uint32_t i = 0; i < data->count(); ++i) {
        in.trebleFactor = (i == 0 ? self->left_ : self->right_).trebleFactor;
        scale((*data)[i], surround3d::tweeterGain(in));
    }
    return au::kNoErr;
}

// real-time
void OrvoMac3DEffect::feedAnalysers(const au::BufferList& data, uint32_t frames) noexcept {
    const auto n = static_cast<int32_t>(std::min(frames, LTMaximumFramesPerSlice));
    if (data.count() > 0 && data[0].data) {
        left_.addSamples(data[0].floats(), n);
    }
    if (data.count() > 1 && data[1].data) {
        right_.addSamples(data[1].floats(), n);
    }
}

// The splitter renders once per output bus with the same samples; the analysers take them once, so that each
// analysis block holds 2048 consecutive samples. // real-time
au::OSStatus OrvoMac3DEffect::analyserFeed(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                           uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data) || bus != 0) {
        return au::kNoErr;
    }
    static_cast<OrvoMac3DEffect*>(refCon)->feedAnalysers(*data, frames);
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::channelCache(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t,
                                           au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const LTAudioSourceChannelInfo& info = self->detectSource(*data);
    self->cache_.zero(data->count());
    if (info.empty()) {
        return au::kNoErr;
    }
    const uint64_t mode = info.mode;
    const au::BufferList& buffers = *data;
    auto bufferOf = [&buffers](int32_t index) -> const au::AudioBuffer* {
        return index >= 0 && static_cast<uint32_t>(index) < buffers.count() && buffers[uint32_t(index)].data
                   ? &buffers[uint32_t(index)]
                   : nullptr;
    };
    auto store = [self](int32_t slot, const au::AudioBuffer* buffer) {
        if (buffer) {
            self->cache_.write(slot, buffer->floats(), buffer->floatCount());
        }
    };
    if (mode == 2) {
        store(self->getLeftChannelIndex(), bufferOf(self->getLeftChannelIndex()));
        store(self->getRightChannelIndex(), bufferOf(self->getRightChannelIndex()));
    } else if (mode == 1) {
        const au::AudioBuffer* active = bufferOf(static_cast<int32_t>(info.activeChannels[0].bufferIndex));
        for (uint32_t i = 0; i < buffers.count(); ++i) {
            store(static_cast<int32_t>(i), active);
        }
    } else {
        for (uint32_t i = 0; i < buffers.count(); ++i) {
            store(static_cast<int32_t>(i), bufferOf(static_cast<int32_t>(i)));
        }
    }
    return au::kNoErr;
}

// Which channels carry sound; a new source mode goes to the main thread. // real-time
const LTAudioSourceChannelInfo& OrvoMac3DEffect::detectSource(const au::BufferList& data) noexcept {
    const LTAudioSourceChannelInfo& info = generateAudioSourceChannelInfo(data);
    if (info.empty()) {
        return info;
    }
    renderActiveIndex_.store(static_cast<int32_t>(info.activeChannels[0].bufferIndex), std::memory_order_relaxed);
    if (info.mode != renderSourceMode_.load(std::memory_order_relaxed)) {
        renderSourceMode_.store(info.mode, std::memory_order_relaxed);
        RenderReport next;
        next.kind = RenderReport::kSourceMode;
        next.mode = info.mode;
        report(next);
    }
    return info;
}

// With 3D processing off each device channel keeps its place and only takes its speaker's level. // real-time
au::OSStatus OrvoMac3DEffect::levelOnly(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t,
                                        au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    self->detectSource(*data);
    const std::pair<int32_t, uint32_t> channels[] = {
        {self->getLeftChannelIndex(), 0},   {self->getLeftRearChannelIndex(), 1},
        {self->getRightChannelIndex(), 2},  {self->getRightRearChannelIndex(), 3},
        {self->getCenterChannelIndex(), 6}, {self->getWooferChannelIndex(), 5}};
    for (const auto& [index, speaker] : channels) {
        if (index >= 0 && static_cast<uint32_t>(index) < data->count()) {
            scale((*data)[uint32_t(index)], self->level(speaker));
        }
    }
    return au::kNoErr;
}

// real-time
void OrvoMac3DEffect::frontFeeds(bool right, uint32_t bus, au::BufferList& data) noexcept {
    const Content content = surround3d::contentOfMode(renderSourceMode_.load(std::memory_order_relaxed));
    const Layout current = static_cast<Layout>(renderLayout_.load(std::memory_order_relaxed));
    const int32_t front = right ? getRightChannelIndex() : getLeftChannelIndex();
    const int32_t rear = right ? getRightRearChannelIndex() : getLeftRearChannelIndex();
    const uint32_t frontSpeaker = right ? 2 : 0;
    const uint32_t rearSpeaker = right ? 3 : 1;
    const bool testMix = hasTestMix_.load(std::memory_order_acquire);
    const float testGain =
        right ? testRightFront_.load(std::memory_order_relaxed) : testLeftFront_.load(std::memory_order_relaxed);
    const float factor = surround3d::speakerFeedFactor(current, content, bus);

    if (current == Layout::FiveOne && content == Content::Single) {
        // One channel: it goes to the speakers that stand for it, and nowhere else.
        const float* slot = cache_.slot(front);
        if (!slot) {
            return;
        }
        const int32_t active = renderActiveIndex_.load(std::memory_order_relaxed);
        float gain = -1;
        if (bus == 0 && active >= 0 && active == front) {
            gain = level(frontSpeaker) * factor;
        } else if (bus == 0 && active >= 0 && active == getCenterChannelIndex()) {
            gain = level(6) * factor;
        } else if (bus == 1 && active >= 0 && active == rear) {
            gain = level(rearSpeaker) * factor;
        }
        if (gain >= 0) {
            for (uint32_t i = 0; i < data.count(); ++i) {
                copyScaled(data[i], slot, gain);
            }
        }
        return;
    }
    const bool fromRear = bus != 0 && content == Content::Surround;
    const float* slot = cache_.slot(fromRear ? rear : front);
    float gain = level(bus == 0 ? frontSpeaker : rearSpeaker) * factor;
    if (content != Content::Surround && testMix) {
        gain = testGain;
    }
    for (uint32_t i = 0; i < data.count(); ++i) {
        copyScaled(data[i], slot, gain);
    }
}

// real-time
au::OSStatus OrvoMac3DEffect::leftFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                        au::BufferList* data) {
    if (postRender(flags, data)) {
        static_cast<OrvoMac3DEffect*>(refCon)->frontFeeds(false, bus, *data);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::rightFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                         au::BufferList* data) {
    if (postRender(flags, data)) {
        static_cast<OrvoMac3DEffect*>(refCon)->frontFeeds(true, bus, *data);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::sideFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                        au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const uint64_t mode = self->renderSourceMode_.load(std::memory_order_relaxed);
    const Content content = surround3d::contentOfMode(mode);
    int32_t source = -1;
    if (content != Content::Surround) {
        source = bus == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex();
    } else if (mode == 3) {
        source = bus == 0 ? self->getLeftRearChannelIndex() : self->getRightRearChannelIndex();
    } else {
        source = bus == 0 ? self->getLeftSideSurroundChannelIndex() : self->getRightSideSurroundChannelIndex();
    }
    float gain = self->level(bus == 0 ? 7 : 8) * surround3d::sideFeedFactor(content, bus);
    if (content != Content::Surround && self->hasTestMix_.load(std::memory_order_acquire)) {
        gain = self->testLeftFront_.load(std::memory_order_relaxed);
    }
    const float* slot = self->cache_.slot(source);
    for (uint32_t i = 0; i < data->count(); ++i) {
        copyScaled((*data)[i], slot, gain);
    }
    return au::kNoErr;
}

// The centre input of the 3D mixer: the centre channel for surround content, silent otherwise (the speaker feeds
// that leave through output 0 are rewritten from the cache further on). // real-time
au::OSStatus OrvoMac3DEffect::centreFeed(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                         au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const Content content = surround3d::contentOfMode(self->renderSourceMode_.load(std::memory_order_relaxed));
    if (content == Content::Surround) {
        if (bus != 1) {
            return au::kNoErr;
        }
        const float* slot = self->cache_.slot(self->getCenterChannelIndex());
        if (!slot) {
            return au::kNoErr;
        }
        const float gain = self->level(6) * surround3d::kCentreFeed;
        for (uint32_t i = 0; i < data->count(); ++i) {
            copyScaled((*data)[i], slot, gain);
        }
        return au::kNoErr;
    }
    const float gain =
        self->hasTestMix_.load(std::memory_order_acquire) ? self->testCenter_.load(std::memory_order_relaxed) : 0.0f;
    for (uint32_t i = 0; i < data->count(); ++i) {
        scale((*data)[i], gain);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::crossoverFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                             uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const Content content = surround3d::contentOfMode(self->renderSourceMode_.load(std::memory_order_relaxed));
    const Layout current = static_cast<Layout>(self->renderLayout_.load(std::memory_order_relaxed));
    const float gain = surround3d::crossoverFeedFactor(current, content, bus);
    const int32_t lfe = self->getWooferChannelIndex();
    for (uint32_t i = 0; i < data->count(); ++i) {
        int32_t source = -1;
        if (content == Content::Surround) {
            source = bus == 0 ? lfe : (i == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex());
        } else if (content == Content::Stereo || current == Layout::SevenOne) {
            source = i == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex();
        } else if (bus == 0 && self->renderActiveIndex_.load(std::memory_order_relaxed) == lfe) {
            source = lfe;
        }
        // Scaled only when a channel was copied; otherwise the buffer stays as rendered.
        if (const float* slot = self->cache_.slot(source)) {
            copyScaled((*data)[i], slot, gain);
        }
    }
    if (bus == 0) {
        self->feedAnalysers(*data, frames);
    }
    return au::kNoErr;
}
