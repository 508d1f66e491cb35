#pragma once

#include "engine/units/LTAudioChannelLayout.h"
#include "engine/units/LTAudioEngine.h"
#include "engine/units/LTAudioEngineNode.h"
#include "engine/units/LTAudioSourceChannelInfo.h"
#include "engine/units/ParameterSlots.h"
#include "engine/units/SingleProducerQueue.h"
#include "platform/audio/units/BufferList.h"
#include "platform/audio/units/ComponentDescription.h"
#include "platform/audio/units/RenderCallback.h"
#include "platform/audio/units/Status.h"
#include "platform/audio/units/StreamDescription.h"
#include "platform/foundation/Value.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

class LTQualityConsultant;
class OVUnitRenderDelegate;

// The base of every object a chain places in an engine: the source, destination and output units and every
// effect. It owns one engine node made from a component description, its stream formats and bus numbers, the
// parameter store with change hooks for subclasses, mute and bypass, the load, connect, disconnect and unload steps
// the engines call, a parameter ramp paced by render cycles, and the detection of which input channels carry sound.
//
// Threads. Everything but the calls marked real-time runs on the thread that drives the chain (the main thread).
// Render code never touches the parameter store or the other containers here: it reads parameter values through
// fixed lock-free slots (renderValueForParameterId), flags through atomics, and hands its findings (source
// information, ramp progress) back through a single-producer queue and counters that the main thread reads.
//
// Effects live in shared pointers (make them with std::make_shared): the engines' completions and the ramp's
// pacing hold them weakly.
class OrvoEffect : public std::enable_shared_from_this<OrvoEffect> {
public:
    using UnitCompletion = LTAudioEngine::UnitCompletion;

    // The readable and writable bits of lt_getParameterAvailability.
    static constexpr uint32_t kParameterReadable = 2;
    static constexpr uint32_t kParameterWritable = 4;
    // Render cycles a parameter ramp lasts.
    static constexpr int32_t kRampSteps = 86;

    OrvoEffect();
    explicit OrvoEffect(const au::ComponentDescription& description);
    explicit OrvoEffect(int64_t unitType);
    virtual ~OrvoEffect();
    OrvoEffect(const OrvoEffect&) = delete;
    OrvoEffect& operator=(const OrvoEffect&) = delete;

    // A unit around a node made elsewhere (another graph's), fed on the given input or feeding on the given output
    // bus.
    template <typename T = OrvoEffect>
    static std::shared_ptr<T> initWithAudioNodeInputBusNumber(std::shared_ptr<LTAudioEngineNode> node, uint32_t bus) {
        auto unit = std::make_shared<T>();
        unit->setAudioUnit(std::move(node));
        unit->setInputBusNumber(bus);
        return unit;
    }
    template <typename T = OrvoEffect>
    static std::shared_ptr<T> initWithAudioNodeOutputBusNumber(std::shared_ptr<LTAudioEngineNode> node, uint32_t bus) {
        auto unit = std::make_shared<T>();
        unit->setAudioUnit(std::move(node));
        unit->setOutputBusNumber(bus);
        return unit;
    }

    // ---- Formats, stored as given before loading.
    virtual void setInputFormat(const au::StreamDescription& format) { inputStreamDescription_ = format; }
    void setOutputFormat(const au::StreamDescription& format) { outputStreamDescription_ = format; }
    const au::StreamDescription& inputFormat() const { return inputStreamDescription_; }
    const au::StreamDescription& outputFormat() const { return outputStreamDescription_; }
    // Both stored formats have channels.
    bool hasValidFormat() const;
    // 0 one channel, 1 two (or none), 2 three to six, 3 seven or more: from the input format.
    int channelMode() const;
    // The source mode the stream stands for, from the input format's channel count and the input layout's labels,
    // never from which channels happen to carry sound: one channel 1, two (or none yet) 2; more channels 2 when the
    // layout labels only left and right, 4 when it has both side surrounds (without a layout: for eight channels),
    // else 3.
    uint64_t sourceModeOfFormat() const;
    // What the next unit of the line receives from this one.
    virtual au::StreamDescription supportedOutputFormat() const { return outputFormat(); }
    // applyInputFormat with the stored input format, then applyOutputFormat when that succeeded.
    au::OSStatus applyFormats();
    virtual au::OSStatus applyInputFormat(const au::StreamDescription& format);
    // Lowers the format's channel count to what the unit supports on its output, then sets it.
    virtual au::OSStatus applyOutputFormat(const au::StreamDescription& format);
    void configureInputChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout);

    // ---- Steps of the engines and the chain, in the order of a chain's life.
    virtual void loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion);
    virtual void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion);
    // As loadAudioNodesIntoGraph, with the node made outside the engine's graph (engine's loadNode).
    void loadAudioNode(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion);
    // previous may be null: nothing is connected then.
    virtual au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine);
    virtual void applyInitialValues() {}
    virtual au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine);
    au::OSStatus unloadUnitFromEngine(LTAudioEngine& engine);
    virtual au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine);
    au::OSStatus removeAudioNodeFromGraph(LTAudioEngine& engine);
    virtual au::OSStatus setMaximumFramesPerSlice(uint32_t frames);

    // ---- Latency (main thread).
    // Seconds from the effect's input to its output: along every path of its units from the output unit back to the
    // input unit, the sum of the latencies the units report (bypassed units add none); the longest path counts.
    // A subclass that delays the sound in its own render code adds that here.
    virtual double latencySeconds() const;
    // The latency of a line as a chain connects it: the source's, the destination's and that of every effect the
    // chain placed between them (those with an active connection; effects left out of the line add nothing).
    static double lineLatencySeconds(const OrvoEffect& source, const std::vector<std::shared_ptr<OrvoEffect>>& effects,
                                     const OrvoEffect& destination);

    // ---- Queries of the chain.
    virtual bool isAudioUnitWithoutNode() const { return false; }
    virtual std::shared_ptr<LTAudioEngineNode> getInputAudioUnit() const { return audioUnit_; }
    virtual std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const { return audioUnit_; }
    // The unit has platform units at both ends, so that a line can pass through it.
    bool hasAudioNode() const;
    virtual bool shouldSkipUnit() const { return isMute(); }
    virtual bool shouldConnectAlways() const { return false; }
    virtual bool supports3D() const { return false; }
    virtual bool shouldEnableOutputFormatOptimizationFor5_1() const { return false; }
    virtual void startFading() {}

    // ---- Parameters (main thread).
    virtual uint32_t lt_getParameterAvailability() const { return kParameterReadable | kParameterWritable; }
    // Both setters take a number only as acceptedValue lets it through: stored profiles, imported presets and the
    // phone remote all write here, so this is where a value is checked.
    void setValueForParameter(float value, uint32_t parameterId);
    virtual void setCustomValue(std::any value, uint32_t parameterId);
    // The value a parameter takes for `value`, or nothing when it is refused and the previous value stays: NaN and
    // infinities are refused here; an effect that declares ranges clamps into them.
    virtual std::optional<float> acceptedValue(uint32_t parameterId, float value) const;
    virtual float valueForParameterId(uint32_t parameterId) const;
    std::any customValueForParameterId(uint32_t parameterId) const;
    virtual void lt_updateParameterValue(std::any value, uint32_t parameterId);
    virtual void lt_willChangeParameter(uint32_t /*parameterId*/) {}
    // Subclasses push the stored value to their audio units here.
    virtual void lt_didChangeParameter(uint32_t /*parameterId*/) {}
    // lt_didChangeParameter for every stored number.
    void reloadValues();
    const std::map<uint32_t, std::any>& parametersList() const { return parametersList_; }
    void setParametersList(std::map<uint32_t, std::any> list) { parametersList_ = std::move(list); }
    // The last value set for a parameter, for render code; `fallback` when it was never set. // real-time
    float renderValueForParameterId(uint32_t parameterId, float fallback = 0.0f) const noexcept;

    // ---- Mute, bypass and pause.
    virtual void setMute(bool mute) { mute_.store(mute, std::memory_order_relaxed); }
    virtual bool isMute() const { return mute_.load(std::memory_order_relaxed); }
    virtual au::OSStatus applyMuteState();
    au::OSStatus lt_changeByPassState(uint32_t state);
    virtual void pause();
    virtual void resume();
    virtual au::OSStatus applySettings();
    virtual au::OSStatus unloadSettings();

    // ---- Parameter ramp over render cycles. The render thread only counts its cycles; the main thread applies
    // the stages those cycles stand for, through the normal change hooks.
    float animationStep() const { return static_cast<float>(kRampSteps); }
    // Targets by parameter id.
    virtual void rampPresetChanges(const std::map<uint32_t, float>& targets);
    au::OSStatus startFadeEffect();
    au::OSStatus stopFadeEffect();
    virtual void applyStageFadeValues();
    // Applies what render code reported since the last call: ramp stages, source information and what a subclass
    // collects in applyRenderResults. A main-run-loop timer calls it while a ramp runs or a subclass asks for it
    // (setPacesRenderResults); tests may call it directly.
    void serviceRenderResults();
    bool isRamping() const { return rampNotifyInstalled_; }

    // ---- Channels and source detection.
    int32_t getLeftChannelIndex() const { return channelIndex(kSlotLeft); }
    int32_t getRightChannelIndex() const { return channelIndex(kSlotRight); }
    int32_t getLeftRearChannelIndex() const { return channelIndex(kSlotLeftRear); }
    int32_t getRightRearChannelIndex() const { return channelIndex(kSlotRightRear); }
    int32_t getCenterChannelIndex() const { return channelIndex(kSlotCenter); }
    int32_t getWooferChannelIndex() const { return channelIndex(kSlotWoofer); }
    int32_t getLeftSideSurroundChannelIndex() const { return channelIndex(kSlotLeftSideSurround); }
    int32_t getRightSideSurroundChannelIndex() const { return channelIndex(kSlotRightSideSurround); }
    // Finds the buffers that carry sound and names their channels by the input layout. Called on the render thread;
    // the result is also handed to the main thread (getAudioSourceInfo). // real-time
    const LTAudioSourceChannelInfo& generateAudioSourceChannelInfo(const au::BufferList& buffers) noexcept;
    // 3 while the test configuration asks to identify the source, else the last detected mode. // real-time
    uint64_t generateAudioSourceChannelMode(const au::BufferList& buffers) const noexcept;
    // Stores the mode; a change is told to the delegate (main thread).
    void setAudioSourceMode(uint64_t mode);
    uint64_t getAudioSourceMode() const { return audioSourceMode_; }
    // The last detection handed over by render code (empty when nothing carried sound).
    const LTAudioSourceChannelInfo& getAudioSourceInfo();

    // ---- Profile hooks, sent by the quality consultant to the graphic equalizer.
    virtual void didChangeSystemProfile() {}
    virtual void didChangeOutputDeviceProfile() {}
    virtual void didChangeStateFor3DCorrection() {}

    // ---- Properties.
    int64_t unitType() const { return unitType_; }
    void setUnitType(int64_t type) { unitType_ = type; }
    int64_t renderingMode() const { return renderingMode_.load(std::memory_order_relaxed); }
    virtual void setRenderingMode(int64_t mode) { renderingMode_.store(mode, std::memory_order_relaxed); }
    std::shared_ptr<OVUnitRenderDelegate> delegate() const { return delegate_.lock(); }
    // Render reports go to the delegate as long as it is set; clear it before the delegate goes away.
    void setDelegate(const std::shared_ptr<OVUnitRenderDelegate>& delegate);
    std::shared_ptr<LTQualityConsultant> qualityConsultant() const { return qualityConsultant_.lock(); }
    // The chain keeps the consultant for as long as its units render.
    virtual void setQualityConsultant(const std::shared_ptr<LTQualityConsultant>& consultant);
    const std::shared_ptr<LTAudioChannelLayout>& inputChannelLayout() const { return inputChannelLayout_; }
    void setInputChannelLayout(std::shared_ptr<LTAudioChannelLayout> layout);
    bool isInGraph() const { return isInGraph_; }
    void setIsInGraphState(bool value) { isInGraph_ = value; }
    bool hasActiveConnection() const { return hasActiveConnection_.load(std::memory_order_acquire); }
    void setHasActiveConnectionState(bool value) { hasActiveConnection_.store(value, std::memory_order_release); }
    uint32_t inputBusNumber() const { return inputBusNumber_; }
    void setInputBusNumber(uint32_t bus) { inputBusNumber_ = bus; }
    uint32_t outputBusNumber() const { return outputBusNumber_; }
    void setOutputBusNumber(uint32_t bus) { outputBusNumber_ = bus; }
    bool isPaused() const { return isPaused_.load(std::memory_order_acquire); }
    void setIsPaused(bool value) { isPaused_.store(value, std::memory_order_release); }
    const std::shared_ptr<LTAudioEngineNode>& audioUnit() const { return audioUnit_; }
    void setAudioUnit(std::shared_ptr<LTAudioEngineNode> node) { audioUnit_ = std::move(node); }
    const au::ComponentDescription& componentDescription() const { return componentDescription_; }
    void setComponentDescription(const au::ComponentDescription& description) { componentDescription_ = description; }
    bool softRendering() const { return softRendering_.load(std::memory_order_relaxed); }
    virtual void setSoftRendering(bool value) { softRendering_.store(value, std::memory_order_relaxed); }
    const std::map<uint32_t, float>& parameterAnimationInfo() const { return parameterAnimationInfo_; }
    void setParameterAnimationInfo(std::map<uint32_t, float> info) { parameterAnimationInfo_ = std::move(info); }
    int32_t currentAnimationStep() const { return currentAnimationStep_; }
    void setCurrentAnimationStep(int32_t step) { currentAnimationStep_ = step; }
    const fnd::Value& testConfigInfo() const { return testConfigInfo_; }
    virtual void setTestConfigInfo(fnd::Value info);
    const std::string& plistName() const { return plistName_; }
    void setPlistName(std::string name) { plistName_ = std::move(name); }

protected:
    // Called after the input channel layout changed (main thread).
    virtual void inputChannelLayoutChanged() {}
    // A subclass whose render code hands results to the main thread applies them here (main thread).
    virtual void applyRenderResults() {}
    // Keeps serviceRenderResults running on the main run loop while the effect renders, ramp or not.
    void setPacesRenderResults(bool paces);

    // The platform unit of a node, or null.
    static au::AudioUnit* platformUnit(const std::shared_ptr<LTAudioEngineNode>& node);
    // The delegate as render code sees it. // real-time
    OVUnitRenderDelegate* renderDelegate() const noexcept { return renderDelegate_.load(std::memory_order_acquire); }
    // The consultant as render code sees it. // real-time
    const LTQualityConsultant* renderConsultant() const noexcept {
        return renderConsultant_.load(std::memory_order_acquire);
    }

private:
    enum ChannelSlot {
        kSlotLeft,
        kSlotRight,
        kSlotLeftRear,
        kSlotRightRear,
        kSlotCenter,
        kSlotWoofer,
        kSlotLeftSideSurround,
        kSlotRightSideSurround
    };
    static constexpr int kChannelSlots = 8;

    int32_t channelIndex(ChannelSlot slot) const { return channelIndices_[slot].load(std::memory_order_relaxed); }
    // Makes the unit's node and hands it to the engine: into its graph (addNode) or beside it (loadNode).
    void instantiateNode(const std::shared_ptr<LTAudioEngine>& engine, bool intoGraph, UnitCompletion completion);
    void refreshChannelIndices();
    void drainSourceInfo();
    void startRampPacing();
    static au::OSStatus rampRenderNotify(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                         uint32_t frames, au::BufferList* data);

    // Fields of the effect.
    uint64_t audioSourceMode_ = 0;
    uint32_t inputBusNumber_ = 0;
    uint32_t outputBusNumber_ = 0;
    au::ComponentDescription componentDescription_;
    au::StreamDescription inputStreamDescription_;
    au::StreamDescription outputStreamDescription_;
    std::atomic<bool> mute_{false};
    bool isInGraph_ = false;
    std::atomic<bool> hasActiveConnection_{false};
    std::atomic<bool> isPaused_{false};
    std::atomic<bool> softRendering_{false};
    int32_t currentAnimationStep_ = 0;
    fnd::Value testConfigInfo_;
    std::string plistName_;
    int64_t unitType_ = 0;
    std::atomic<int64_t> renderingMode_{0};
    std::weak_ptr<OVUnitRenderDelegate> delegate_;
    std::weak_ptr<LTQualityConsultant> qualityConsultant_;
    std::shared_ptr<LTAudioChannelLayout> inputChannelLayout_;
    std::map<uint32_t, std::any> parametersList_;
    std::shared_ptr<LTAudioEngineNode> audioUnit_;
    std::map<uint32_t, float> parameterAnimationInfo_;

    // What render code reads.
    ParameterSlots parameterSlots_;
    std::atomic<OVUnitRenderDelegate*> renderDelegate_{nullptr};
    std::atomic<LTQualityConsultant*> renderConsultant_{nullptr};
    std::atomic<int32_t> channelIndices_[kChannelSlots];
    std::atomic<bool> identifySource_{false};

    // Source detection: the render thread's own copy, and the hand-over to the main thread.
    LTAudioSourceChannelInfo renderSourceInfo_;
    LTAudioSourceChannelInfo publishedSourceInfo_;
    bool sourceInfoUnpublished_ = false;
    std::atomic<uint64_t> detectedMode_{0};
    SingleProducerQueue<LTAudioSourceChannelInfo, 8> sourceInfoQueue_;
    LTAudioSourceChannelInfo audioSourceInfo_;

    // Ramp: cycles counted by render code, stages applied by the main thread.
    std::atomic<int32_t> rampCycles_{0};
    au::AudioUnit* rampUnit_ = nullptr;
    bool rampNotifyInstalled_ = false;
    bool pacesRenderResults_ = false;
    std::shared_ptr<fnd::Timer> rampTimer_;
};
