#pragma once

#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/units/LTAudioGraphEngine.h"
#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/ProcessingUnits.h"
#include "platform/audio/units/ChannelLayout.h"
#include "platform/audio/units/Component.h"
#include "platform/audio/units/FormatConverter.h"
#include "platform/audio/units/Properties.h"
#include "platform/foundation/RunLoop.h"
#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

#include <chrono>
#include <memory>
#include <vector>

namespace effectstest {

inline constexpr size_t kSurround3DRigLoop = 8192;

// The 3D surround effect outside any chain, for benchmarks: loaded into a graph engine of its own, wired at unit
// level behind a converter that a render callback feeds with looping noise on every channel, and rendered by pull
// from its output node in cycles of any size up to 4096 frames. Header-only, so that benchmarks use it without the
// test libraries. It can time its 3D mixer: the mixer's render less the time its inputs spent inside it.
class Surround3DRig {
public:
    Surround3DRig(uint32_t channels, double sampleRate = 48000);
    ~Surround3DRig();
    Surround3DRig(const Surround3DRig&) = delete;
    Surround3DRig& operator=(const Surround3DRig&) = delete;

    // One cycle of `frames` frames out of the effect's output node (two channels).
    void render(uint32_t frames = 512);
    // Starts timing the 3D mixer of the layout; mixerNanoseconds() then sums its own time over the cycles.
    void timeMixer();
    double mixerNanoseconds() const;
    // The speakers the 3D mixer places for the layout, once timeMixer() has run.
    int mixerSpeakers() const { return static_cast<int>(std::max<size_t>(inputs_.size(), 1)); }
    void resetTimes();
    au::AudioUnit* outputUnit() const;
    // What the last render delivered (two channels).
    const au::BufferList& output() const { return storage_.list(); }

    std::shared_ptr<LTAudioGraphEngine> engine;
    std::shared_ptr<LTQualityConsultant> consultant;
    std::shared_ptr<OrvoMac3DEffect> effect;

private:
    struct Clock {
        int bus = -1; // the output bus timed, or -1 for every bus
        std::chrono::steady_clock::time_point began;
        std::chrono::nanoseconds inside{0};
        static au::OSStatus notify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus, uint32_t,
                                   au::BufferList*);
    };
    struct Timed {
        au::AudioUnit* unit;
        Clock* clock;
    };
    class Source;

    void watch(au::AudioUnit* unit, Clock& clock);

    double sampleRate_;
    std::unique_ptr<au::AudioUnit> feeder_;
    std::shared_ptr<Source> source_;
    std::vector<float> noise_;
    au::BufferListStorage storage_;
    double time_ = 0;
    Clock mixer_;
    std::vector<std::unique_ptr<Clock>> inputs_;
    std::vector<Timed> timed_;

    static au::OSStatus feed(void* refCon, uint32_t*, const au::TimeStamp* stamp, uint32_t, uint32_t frames,
                             au::BufferList* data);
};

// The previous unit of the effect: a unit without a node of its own, so that the effect wires it at unit level.
class Surround3DRig::Source : public OrvoEffect {
public:
    explicit Source(au::AudioUnit* unit) : node_(std::make_shared<HarnessNode>(unit)) {}
    bool isAudioUnitWithoutNode() const override { return true; }
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override { return node_; }

private:
    std::shared_ptr<LTAudioEngineNode> node_;
};

inline Surround3DRig::Surround3DRig(uint32_t channels, double sampleRate)
    : consultant(std::make_shared<LTQualityConsultant>()), effect(std::make_shared<OrvoMac3DEffect>()),
      sampleRate_(sampleRate) {
    dsp::registerProcessingUnits();
    engine = LTAudioGraphEngine::initDefaultEngine(false);
    if (!engine) {
        throw std::runtime_error("no graph engine");
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    noise_.resize(kSurround3DRigLoop);
    for (float& x : noise_) {
        x = u(rng);
    }
    const auto format = au::StreamDescription::float32(sampleRate, channels);
    if (au::Component::instantiate(au::FormatConverter::kDescription, feeder_) != au::kNoErr) {
        throw std::runtime_error("no converter");
    }
    feeder_->setStreamFormat(au::kScopeInput, 0, format);
    feeder_->setStreamFormat(au::kScopeOutput, 0, format);
    feeder_->setPropertyValue(au::kPropertySetRenderCallback, au::kScopeInput, 0, au::RenderCallback{&feed, this});
    feeder_->setPropertyValue(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, uint32_t{4096});
    feeder_->initialize();
    source_ = std::make_shared<Source>(feeder_.get());

    std::vector<uint32_t> labels = {au::kChannelLabelLeft,
                                    au::kChannelLabelRight,
                                    au::kChannelLabelCenter,
                                    au::kChannelLabelLFEScreen,
                                    au::kChannelLabelLeftSurround,
                                    au::kChannelLabelRightSurround,
                                    au::kChannelLabelLeftSideSurround,
                                    au::kChannelLabelRightSideSurround};
    labels.resize(channels, au::kChannelLabelUnused);
    effect->configureInputChannelLayout(
        std::make_shared<LTAudioChannelLayout>(LTAudioChannelLayout::withLabels(labels)));
    effect->setQualityConsultant(consultant);
    consultant->addAudioUnitForQualityConsultion(effect);
    for (uint32_t speaker = 0; speaker <= 8; ++speaker) {
        effect->setValueForParameter(1.0f, speaker);
        effect->setValueForParameter(1.0f, 10 + speaker);
    }
    effect->setInputFormat(format);
    effect->setOutputFormat(format);
    std::optional<std::optional<fnd::Error>> loaded;
    engine->loadUnit(effect, [&](std::optional<fnd::Error> error) { loaded = error; });
    for (int i = 0; i < 100000 && !loaded; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    if (!loaded || *loaded) {
        throw std::runtime_error("the effect did not load");
    }
    if (effect->connectToUnit(source_.get(), *engine) != au::kNoErr) {
        throw std::runtime_error("the effect did not connect");
    }
    effect->applyInitialValues();
    // As the chain does once an effect is loaded: without it the effect's render notifications (speaker feeds,
    // woofer and tweeter gains and delays, analysers, the channel cache) would never run and the figures would
    // leave them out.
    if (effect->applySettings() != au::kNoErr) {
        throw std::runtime_error("the effect's settings were refused");
    }
    for (const Surround3DNodeSet* set : {&effect->stereoNodes(), &effect->multiChannelNodes()}) {
        for (size_t i = 0; i < set->size(); ++i) {
            if (au::AudioUnit* unit = set->unit(static_cast<int>(i))) {
                unit->initialize();
            }
        }
    }
    storage_.allocate(au::StreamDescription::float32(sampleRate, 2), 4096);
}

inline Surround3DRig::~Surround3DRig() {
    for (const Timed& t : timed_) {
        t.unit->removeRenderNotify(&Clock::notify, t.clock);
    }
    effect->removeConnectionfromGraph(*engine);
    effect->unloadUnitFromEngine(*engine);
    consultant->reset();
}

inline au::AudioUnit* Surround3DRig::outputUnit() const {
    return effect->getOutputAudioUnit()->audioUnit();
}

inline void Surround3DRig::render(uint32_t frames) {
    au::BufferList& list = storage_.prepare(frames);
    const auto stamp = au::TimeStamp::withSampleTime(time_);
    uint32_t flags = 0;
    if (outputUnit()->render(&flags, &stamp, 0, frames, &list) != au::kNoErr) {
        throw std::runtime_error("render failed");
    }
    time_ += frames;
}

// real-time
inline au::OSStatus Surround3DRig::feed(void* refCon, uint32_t*, const au::TimeStamp* stamp, uint32_t, uint32_t frames,
                                        au::BufferList* data) {
    const auto& noise = static_cast<Surround3DRig*>(refCon)->noise_;
    const auto from = static_cast<size_t>(stamp->sampleTime);
    for (uint32_t c = 0; c < data->count(); ++c) {
        float* out = data->floats(c);
        for (uint32_t n = 0; n < frames;) {
            // Each channel reads the loop from its own place, so that no two are alike.
            const size_t at = (from + n + c * 997) % kSurround3DRigLoop;
            const auto run = static_cast<uint32_t>(std::min<size_t>(frames - n, kSurround3DRigLoop - at));
            std::copy_n(noise.data() + at, run, out + n);
            n += run;
        }
    }
    return au::kNoErr;
}

// real-time
inline au::OSStatus Surround3DRig::Clock::notify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                                 uint32_t, au::BufferList*) {
    auto* self = static_cast<Clock*>(refCon);
    if (self->bus >= 0 && bus != static_cast<uint32_t>(self->bus)) {
        return au::kNoErr;
    }
    if (*flags & au::kRenderActionPreRender) {
        self->began = std::chrono::steady_clock::now();
    } else if (*flags & au::kRenderActionPostRender) {
        self->inside += std::chrono::steady_clock::now() - self->began;
    }
    return au::kNoErr;
}

inline void Surround3DRig::watch(au::AudioUnit* unit, Clock& clock) {
    if (unit && unit->addRenderNotify(&Clock::notify, &clock) == au::kNoErr) {
        timed_.push_back({unit, &clock});
    }
}

inline void Surround3DRig::timeMixer() {
    using O = OrvoMac3DEffect;
    watch(effect->getSurroundMixerUnit(), mixer_);
    const surround3d::Layout layout = effect->layout();
    std::vector<au::AudioUnit*> inputs;
    if (layout == surround3d::Layout::TwoChannel) {
        for (int band = O::kBand0; band <= O::kBand3; ++band) {
            inputs.push_back(effect->stereoNodes().unit(band));
        }
    } else {
        const int last = layout == surround3d::Layout::FiveOne ? O::kMultiBand3 : O::kMultiBand5;
        for (int band = O::kMultiBand0; band <= last; ++band) {
            inputs.push_back(effect->multiChannelNodes().unit(band));
        }
    }
    for (au::AudioUnit* unit : inputs) {
        inputs_.push_back(std::make_unique<Clock>());
        watch(unit, *inputs_.back());
    }
    if (layout != surround3d::Layout::TwoChannel) {
        // The centre input: the surround root splitter's second output, pulled by the mixer itself.
        inputs_.push_back(std::make_unique<Clock>());
        inputs_.back()->bus = 1;
        watch(effect->multiChannelNodes().unit(O::kMultiSurroundRootSplitter), *inputs_.back());
    }
}

inline double Surround3DRig::mixerNanoseconds() const {
    auto own = mixer_.inside;
    for (const auto& input : inputs_) {
        own -= input->inside;
    }
    return static_cast<double>(own.count());
}

inline void Surround3DRig::resetTimes() {
    mixer_.inside = {};
    for (auto& input : inputs_) {
        input->inside = {};
    }
}

} // namespace effectstest
