// The effect's node networks: the two-channel and the multichannel network, their units, wiring, formats and
// order of removal, and loading, formatting, connecting and disconnecting them in an engine.
#include "engine/effects/OrvoMac3DEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/effects/OrvoMac3DEffectSupport.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/NBandEQUnit.h"
#include "platform/audio/dsp/VectorOps.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using surround3d::Layout;
using Connection = Surround3DNodeSet::Connection;
using FormatStep = Surround3DNodeSet::FormatStep;
using InputBus = Surround3DNodeSet::InputBus;
using Which = Surround3DNodeSet::Which;

using mac3d::kParameterEnable;
using mac3d::kParameterVolume;

namespace {

// Goes with the line number to printAudioSystemError, so that a failed connection in connectToUnit
// is logged with its place.
constexpr const char* kSourcePath = "LTAudioSystem/LTAudioSystem/OrvoMac3DEffect";

// Short alias that keeps the wiring tables in columns. In the source column it stands for the
// effect ahead of this one, whose node the connect calls pass in separately.
constexpr int P = Surround3DNodeSet::kPrevious;

// A bound on the woofer's and tweeter's delay, far above any block convolution's (a second at 48 kHz).
constexpr double kMaximumBranchDelayFrames = 48000;

using O = OrvoMac3DEffect;

// The position in this list is the node's index, so the order must follow StereoNode entry by
// entry: index 0 is the effect's own stereo mixer, 1 the 3D mixer, 2 and 3 splitters, and so on to
// the four band equalizers at 11 to 14. An enumerator added or moved without the same change here
// would give a node the wrong kind of unit.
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

// Each row reads source node, source bus, destination node, destination bus. The root splitter
// makes two branches: bus 0 runs through the converters, the left and right splitters and the four
// bands into the 3D mixer, bus 1 to the filter splitter with the woofer and tweeter. The last row
// brings the mixer to the effect's own node on bus 0; buses 1 and 2 are left for the crossover
// table.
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
// Kept apart from the main wiring because connectStereo may leave these two rows out. Without them
// the woofer and tweeter still have their inputs, but nothing carries their output to the final
// mixer.
const std::vector<Connection> kStereoCrossoverWiring = {{O::kWooferBand, 0, O::kOwnNode, 1},
                                                        {O::kTweeter, 0, O::kOwnNode, 2}};

// The surround root splitter's bus 1 goes straight to mixer bus 4 with no equalizer in between,
// while buses 0 to 3 come from the four bands. That makes the five inputs which loading sets on
// this mixer. The 22 rows have 22 destination buses, and multiDisconnection must list the same
// ones.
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

// Differs from the 5.1 wiring below the surround splitter: its bus 0 feeds a front and rear
// splitter that serves the left and right splitters, its bus 1 a side splitter that feeds bands 4
// and 5. The bands fill mixer buses 0 to 5, so the feed without an equalizer moves from bus 4 to
// bus 6. A change to the shared rows has to be made in both tables.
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

// The two ends of a connection must carry the same format, so this table and the output one change
// together. The left and right converters are the border: F up to their inputs, M from there
// through the bands to the 3D mixer's inputs, and F again at the own node's three inputs.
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
// Both outputs of each splitter are listed, since each feeds a connection of its own. The 3D mixer
// goes back to F on its output, which matches bus 0 of the own node in the input table.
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

// The converter is the one place where the format changes: F on its input, M from the root
// splitter onward. Steps for both mixers are built whatever the layout, so the same list serves
// 5.1 and 7.1.
std::vector<FormatStep> multiInputFormats() {
    std::vector<FormatStep> steps = {{O::kPassthrough, 0, Which::F}, {O::kConverter, 0, Which::F}};
    // Runs over the enumerators from the root splitter (2) to band 5 (17), sixteen nodes with one
    // input each. It relies on MultiNode keeping the splitters, the filters and the bands next to
    // each other; a node with another input format must not be placed between them.
    for (int node = O::kMultiRootSplitter; node <= O::kMultiBand5; ++node) {
        steps.push_back({node, 0, Which::M});
    }
    // The bus limits of these three loops, 5, 7 and 3, have to agree with the element counts that
    // loadAudioNodesIntoGraph sets on the same mixers.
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

// The counterpart of multiInputFormats for output buses. The pass-through keeps F, and from the
// converter's output to the final mixer everything is M, so each connection of either wiring finds
// equal formats at both ends.
std::vector<FormatStep> multiOutputFormats() {
    std::vector<FormatStep> steps = {{O::kPassthrough, 0, Which::F}, {O::kConverter, 0, Which::M}};
    // Splitters are named one by one because each has two outputs to format, whereas the nodes in
    // the loops below have one.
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

// Holds the destination bus of each row of the main wiring and of the crossover wiring, 18 and 2,
// so one list takes down the network in either case. A connection added to those tables needs its
// destination here as well.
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
    // The count follows the wiring. For 5.1 it is 3 final mixer buses, 5 mixer buses, 4 bands,
    // woofer and tweeter, left and right splitters and 6 front nodes, 22 in all; for 7.1 it is 3 +
    // 7 + 6 + 2 + 2 + 2 + 6 = 28.
    std::vector<InputBus> steps = {{O::kFinalMixer, 0}, {O::kFinalMixer, 1}, {O::kFinalMixer, 2}};
    const int mixer = sevenOne ? O::kMixer71 : O::kMixer51;
    for (uint8_t bus = 0; bus < (sevenOne ? 7 : 5); ++bus) {
        steps.push_back({mixer, bus});
    }
    // Bands 4 and 5 hang on the side splitter, which 5.1 does not connect, so the loop stops at
    // band 3 there.
    for (int band = O::kMultiBand0; band <= (sevenOne ? O::kMultiBand5 : O::kMultiBand3); ++band) {
        steps.push_back({band, 0});
    }
    steps.push_back({O::kMultiWooferBand, 0});
    steps.push_back({O::kMultiTweeter, 0});
    steps.push_back({O::kMultiRightSplitter, 0});
    steps.push_back({O::kMultiLeftSplitter, 0});
    // The front and rear splitter and the side splitter have an input connection in the 7.1 wiring
    // alone. They come after the left and right splitters and before the surround splitter that
    // feeds them, which keeps the list running from the output back to the input.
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

// Fourteen of the fifteen stereo nodes. The missing one is kOwnNode, which
// unloadAudioNodesFromEngine takes out through the base class before it uses this list.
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

// Accepts a null unit, which is what a node that failed to load may leave behind. The count has to
// be set before the wiring is connected, because the wiring addresses buses up to the count less
// one.
void setMixerBusCount(au::AudioUnit* unit, uint32_t buses) {
    if (unit) {
        unit->setPropertyValue(au::kPropertyElementCount, au::kScopeInput, 0, buses);
    }
}

// Volume (and enable, for the multichannel mixer) of every input and the output volume at 1.
void openMixer(au::AudioUnit* unit, bool withEnable) {
    // A missing unit is skipped so that the load can carry on and report its result through the
    // completion.
    if (!unit) {
        return;
    }
    // The loop asks the unit for its present input count, so setMixerBusCount has to run first.
    // With three buses set, buses 0, 1 and 2 are opened.
    for (uint32_t bus = 0; bus < unit->elementCount(au::kScopeInput); ++bus) {
        if (withEnable) {
            unit->setParameter(kParameterEnable, au::kScopeInput, bus, 1.0f);
        }
        unit->setParameter(kParameterVolume, au::kScopeInput, bus, 1.0f);
    }
    unit->setParameter(kParameterVolume, au::kScopeOutput, 0, 1.0f);
}

} // namespace

// Sets up state that needs no engine: the node lists, the render buffers at the largest slice, the
// correction table and the starting values. The buffers get their full size here so that render
// code does not have to allocate.
OrvoMac3DEffect::OrvoMac3DEffect()
    : LTOrvo3DEffect(kUnitType3DSurround), stereo_(stereoComponents()), multi_(multiComponents()),
      leftData_(LTMaximumFramesPerSlice, 0.0f), rightData_(LTMaximumFramesPerSlice, 0.0f),
      gainScratch_(LTMaximumFramesPerSlice, 0.0f), left_(512), right_(512) {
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
    // Set last, so that the setters called above run while the flag is still false and can be told
    // from later changes.
    constructed_ = true;
}

OrvoMac3DEffect::~OrvoMac3DEffect() {
    // The render procs work on this object's state, so they have to be off the units before its
    // members are destroyed.
    lt_removeRenderNotification();
}

void OrvoMac3DEffect::setSurroundProperties(fnd::Value properties) {
    // The table is parsed again from the stored value each time, so the two stay in step. Code
    // that wants other curves or placements should come through here and not change one of them
    // alone.
    surroundProperties_ = std::move(properties);
    table_ = Surround3DTable::fromValue(surroundProperties_);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and unloading

void OrvoMac3DEffect::loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) {
    // Loads the networks one after the other: the stereo set's callback stores its nodes and
    // starts the multichannel load, whose callback calls the completion. Until then the effect may
    // hold a stereo network without a multichannel one.
    setComponentDescription(LTAudioComponentDescription::stereoChanneMixerComponentDescription());
    // A second load would otherwise replace nodes that are still in the engine, so the old ones
    // are taken out first.
    if (audioUnit()) {
        unloadAudioNodesFromEngine(*engine);
    }
    // The callbacks hold the effect weakly, so a pending load does not keep it alive. If it has
    // gone by the time one runs, the completion still gets an answer, the uninitialized error, and
    // the caller is not left waiting.
    std::weak_ptr<OrvoEffect> weak = weak_from_this();
    stereo_.load(engine, [weak, engine, completion](Surround3DNodeSet::Nodes nodes, std::optional<fnd::Error>) {
        auto self = std::static_pointer_cast<OrvoMac3DEffect>(weak.lock());
        if (!self) {
            completion(fnd::Error(kLTAudioSystemErrorDomain, au::kErrUninitialized));
            return;
        }
        self->stereo_.adopt(std::move(nodes));
        // The stereo network's final mixer doubles as the effect's own unit, which
        // getOutputAudioUnit returns for two channels. When no such node was made, audioUnit() is
        // null and the effect does not count as being in the graph.
        self->setAudioUnit(self->stereo_.node(kOwnNode));
        self->setIsInGraphState(self->audioUnit() != nullptr);
        // Four inputs for the four bands, and three on the own node for the 3D mixer, the woofer
        // and the tweeter. openMixer follows because it walks the buses that exist at that moment.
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
                              // Five and seven inputs match the destination buses in
                              // kFiveOneWiring and kSevenOneWiring; the final mixer again takes
                              // the 3D mixer, the woofer and the tweeter.
                              setMixerBusCount(me->multi_.unit(kMixer51), 5);
                              setMixerBusCount(me->multi_.unit(kMixer71), 7);
                              setMixerBusCount(me->multi_.unit(kFinalMixer), 3);
                              openMixer(me->multi_.unit(kFinalMixer), true);
                              completion(std::move(error));
                          });
    });
}

au::OSStatus OrvoMac3DEffect::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    // The notifications go first, while the units they are attached to still exist.
    lt_removeRenderNotification();
    removeAudioNodeFromGraph(engine);
    // The base class has just removed this node, so its slot is emptied before the set unloads.
    // Otherwise the set would still hold a node that has left the engine.
    stereo_.setNode(kOwnNode, nullptr);
    stereo_.unload(engine, kStereoRemovalOrder);
    multi_.unload(engine);
    setHasActiveConnectionState(false);
    setIsInGraphState(false);
    return au::kNoErr;
}

// Prepares the effect for playing. The source mode is taken first so that it is in place before
// the notifications are added, and the curves, placement and correction are pushed after the base
// class has applied its own settings. The status returned is the base class's; the steps after it
// run whatever it says.
au::OSStatus OrvoMac3DEffect::applySettings() {
    multiChannelCount_ = 0;
    applyFormatSourceMode();
    setIsPaused(false);
    const au::OSStatus status = LTOrvo3DEffect::applySettings();
    lt_addRenderNotification();
    lt_setEqualizerBands();
    lt_initializeParameters();
    defineEQCorrection();
    applySpatialBass();
    applySourceBypass();
    setPacesRenderResults(true);
    return status;
}

// Undoes applySettings. The notifications are removed before the cache is cleared, since render
// code uses that cache.
au::OSStatus OrvoMac3DEffect::unloadSettings() {
    const au::OSStatus status = LTOrvo3DEffect::unloadSettings();
    lt_removeRenderNotification();
    setPacesRenderResults(false);
    cache_.clear();
    multiChannelCount_ = 0;
    return status;
}

// Pushes the same placement, curves and correction as applySettings, but leaves the notifications,
// the pacing and the source mode alone, so it can be repeated without registering anything twice.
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
    // The base class has to store the format first, because applyFormatSourceMode derives the mode
    // from the stored input format and layout.
    LTOrvo3DEffect::setInputFormat(format);
    applyFormatSourceMode();
}

au::StreamDescription OrvoMac3DEffect::mixerFormat(au::AudioUnit* mixer, const au::StreamDescription& format) const {
    // Keeps the sample layout the mixer already has on input bus 0 and replaces just the rate. A
    // mixer at 48000 Hz in a 44100 Hz chain thus yields its own layout at 44100. With no mixer, or
    // one that reports no channels, two float channels at the chain's rate are used.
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
    // A two-channel format passes through as it is, with its own sample layout. A six-channel
    // format at 44100 Hz becomes two float channels at 44100 Hz.
    return format.channelsPerFrame == 2 ? format : two;
}

// Formats both networks on each call, whichever one the layout selects.
au::OSStatus OrvoMac3DEffect::applyInputFormat(const au::StreamDescription& format) {
    const au::StreamDescription two = twoChannelsOf(format);
    stereo_.applyFormats(kStereoInputFormats, true, two, mixerFormat(stereo_.unit(kSurroundMixer), two));
    static const std::vector<FormatStep> multiSteps = multiInputFormats();
    // The 5.1 mixer's format serves the 7.1 mixer's buses too, as one step list covers both. The
    // list is static because it does not depend on the format and need be built just once.
    multi_.applyFormats(multiSteps, true, format, mixerFormat(multi_.unit(kMixer51), format));
    return au::kNoErr;
}

// Beyond the formats, this sizes what depends on them, so the order matters: the units must have
// their output formats before prepareBranchDelays reads the rate, the latency and the branch
// layouts from them.
au::OSStatus OrvoMac3DEffect::applyOutputFormat(const au::StreamDescription& format) {
    const au::StreamDescription two = twoChannelsOf(format);
    stereo_.applyFormats(kStereoOutputFormats, false, two, mixerFormat(stereo_.unit(kSurroundMixer), two));
    multiChannelCount_ = static_cast<uint16_t>(format.channelsPerFrame);
    static const std::vector<FormatStep> multiSteps = multiOutputFormats();
    multi_.applyFormats(multiSteps, false, format, mixerFormat(multi_.unit(kMixer51), format));
    // The channel cache is made here, while nothing renders, for as many channels as the pass-through delivers.
    initializeCacheBuffer(multiChannelCount_);
    // Comes after both applyFormats calls, because it reads back the output formats they set.
    prepareBranchDelays();
    return au::kNoErr;
}

void OrvoMac3DEffect::prepareBranchDelays() {
    const bool twoChannel = layout() == Layout::TwoChannel;
    au::AudioUnit* mixer = getSurroundMixerUnit();
    // Stays 0, meaning no hold-back, when there is no mixer or it does not report a latency.
    uint32_t frames = 0;
    double seconds = 0;
    if (mixer && mixer->getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, seconds) == au::kNoErr) {
        // The mixer reports seconds at its own rate; back at that rate they are whole frames.
        const double rate = mixer->streamFormat(au::kScopeOutput, 0).sampleRate;
        const double exact = seconds * rate;
        // A value that is not finite cannot be rounded to a frame count, and less than half a
        // frame rounds to none. For example, 0.01 s at 48000 Hz gives 480 frames, while a report
        // of 2 s is cut to the bound of 48000.
        if (std::isfinite(exact) && exact >= 0.5) {
            frames = static_cast<uint32_t>(std::lround(std::min(exact, double(kMaximumBranchDelayFrames))));
        }
    }
    auto prepare = [frames](Surround3DBranchDelay& delay, au::AudioUnit* branch) {
        const au::StreamDescription format =
            branch ? branch->streamFormat(au::kScopeOutput, 0) : au::StreamDescription{};
        // The length is counted in samples per buffer, not in frames. For 480 frames, interleaved
        // stereo needs one buffer of 960 samples, and separate channels need two buffers of 480.
        delay.prepare(format.bufferCount(), frames * format.channelsPerBuffer());
    };
    // The layout decides which network's woofer and tweeter set the delay's shape. A new layout
    // therefore needs this function to run again before anything renders.
    prepare(wooferDelay_, twoChannel ? stereo_.unit(kWooferBand) : multi_.unit(kMultiWooferBand));
    prepare(tweeterDelay_, twoChannel ? stereo_.unit(kTweeter) : multi_.unit(kMultiTweeter));
    prepareGlides(inputFormat().sampleRate);
}

void OrvoMac3DEffect::prepareGlides(double sampleRate) {
    // A missing or unusable rate falls back to 48000 Hz, so that the lengths stay finite and above
    // zero. At 48000 Hz the glide is 960 frames and the fade 51200; at 44100 Hz they are 882 and
    // 47040.
    const double rate = std::isfinite(sampleRate) && sampleRate > 0 ? sampleRate : 48000.0;
    const auto glideFrames = static_cast<uint32_t>(std::lround(kGlideSeconds * rate));
    const auto fadeFrames = static_cast<uint32_t>(std::lround(kFadeInSeconds * rate));
    for (Surround3DGlide& glide : glides_) {
        glide.setGlideFrames(glideFrames);
        // A glide starts afresh after a format change, so that no ramp begun at the old rate
        // carries on with the new length.
        glide.reset();
    }
    for (auto* gains : {&wooferGains_, &tweeterGains_}) {
        for (Surround3DBranchGain& gain : *gains) {
            // Comparing the pointer tells the two arrays apart: the woofer gets the fade-in
            // length, the tweeter 0, so it has no fade-in of its own.
            gain.configure(glideFrames, gains == &wooferGains_ ? fadeFrames : 0);
        }
    }
}

au::StreamDescription OrvoMac3DEffect::supportedOutputFormat() const {
    au::StreamDescription format = LTOrvo3DEffect::supportedOutputFormat();
    // With 3D processing on, whatever comes in leaves as two channels at the same rate. With it
    // off the effect is a mere pass-through, so the base class's format stands.
    if (enable3DProcessing()) {
        format = au::StreamDescription::float32(format.sampleRate, 2);
    }
    return format;
}

au::OSStatus OrvoMac3DEffect::setMaximumFramesPerSlice(uint32_t frames) {
    // Both networks get the limit, since the idle one stays in the engine and the layout can
    // select it later.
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
    // With 3D processing off, the input and the output are the same converter node, so the chain
    // runs through it alone. Otherwise the node returned must be the destination of the first row
    // in the wiring for the layout.
    if (!enable3DProcessing()) {
        return multi_.node(kPassthrough);
    }
    return layout() == Layout::TwoChannel ? stereo_.node(kRootSplitter) : multi_.node(kPassthrough);
}

std::shared_ptr<LTAudioEngineNode> OrvoMac3DEffect::getOutputAudioUnit() const {
    if (!enable3DProcessing()) {
        return multi_.node(kPassthrough);
    }
    // This must be the node where the wiring ends: the effect's own mixer for two channels, the
    // multichannel final mixer for 5.1 and 7.1.
    return layout() == Layout::TwoChannel ? audioUnit() : multi_.node(kFinalMixer);
}

au::OSStatus OrvoMac3DEffect::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    // The fade-in is rewound before any connection is made, so that the first cycle after it
    // already starts from silence on the woofer.
    fadeInLevel_.store(0, std::memory_order_relaxed);
    for (Surround3DBranchGain& gain : wooferGains_) {
        gain.restartFade();
    }
    // The stream starts over: nothing the woofer and tweeter held back belongs to it.
    wooferDelay_.requestClear();
    tweeterDelay_.requestClear();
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
        // The state is set whatever the status, so removeConnectionfromGraph will also take down
        // connections that were made before a failure.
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
    // The woofer and tweeter join the final mixer unless a quality consultant exists and its
    // useGlobal is true. With no consultant at all they are connected.
    if (!(consultant && consultant->useGlobal())) {
        status = stereo_.connect(kStereoCrossoverWiring, source, 0, unitLevel, engine, false);
    }
    return status;
}

au::OSStatus OrvoMac3DEffect::connectMultiChannel(OrvoEffect* previous, LTAudioEngine& engine, bool sevenOne) {
    const bool unitLevel = previous && previous->isAudioUnitWithoutNode();
    const auto source = previous ? previous->getOutputAudioUnit() : nullptr;
    // The previous effect's output bus becomes the source bus of the first row. When there is no
    // previous effect, 0 stands in for it and the source is null.
    const auto bus = previous ? static_cast<uint8_t>(previous->outputBusNumber()) : uint8_t{0};
    return multi_.connect(sevenOne ? kSevenOneWiring : kFiveOneWiring, source, bus, unitLevel, engine, true);
}

au::OSStatus OrvoMac3DEffect::removeConnectionfromGraph(LTAudioEngine& engine) {
    // Makes a second call harmless: once the state has been cleared, nothing is disconnected
    // again.
    if (!hasActiveConnection()) {
        return au::kNoErr;
    }
    fadeInLevel_.store(0, std::memory_order_relaxed);
    // The way down is chosen from the present switch and layout, not from a record of what was
    // connected. Call this before changing either of them, so that the branch taken matches the
    // one connectToUnit took.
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
    // The list is built with the final mixer first. For an engine that does not ask for that order
    // it is turned round and starts at the pass-through. The stereo list above has one fixed order
    // for both kinds of engine.
    if (!engine.requiresDisconnectionInReverseOrderOfConnection()) {
        std::reverse(steps.begin(), steps.end());
    }
    Surround3DNodeSet::disconnect(multi_, steps, engine);
}
