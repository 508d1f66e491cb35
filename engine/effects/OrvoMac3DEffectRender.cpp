// The effect's render notifications: installing them, and the real-time code they run (speaker feeds, gains,
// analysers, the channel cache and source detection).
#include "engine/effects/OrvoMac3DEffect.h"

#include "engine/effects/OrvoMac3DEffectSupport.h"
#include "engine/effects/Surround3DGlide.h"
#include "engine/units/LTMaximumFramesPerSlice.h"
#include "engine/units/LTQualityConsultant.h"
#include "engine/units/LTUnitType.h"
#include "platform/audio/dsp/VectorOps.h"
#include "platform/audio/units/AudioUnit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using surround3d::Content;
using surround3d::Layout;
using Which = Surround3DNodeSet::Which;

using mac3d::kEQIntensity;
using mac3d::mean;

namespace {

// out = from x the ramp over a buffer's samples (or the buffer scaled in place when there is nothing to copy).
// // real-time
void copyGlided(au::AudioBuffer& buffer, const float* from, const Surround3DGlide::Ramp& ramp) noexcept {
    // A null from means there is nothing to copy, so the rendered samples become the input and are
    // scaled in place. Callers rely on this when a cache slot is missing.
    float* out = buffer.floats();
    if (!out) {
        return;
    }
    // The source may be a cache slot, so the count stops at the slot length even when the buffer
    // holds more floats. Samples past that point stay as rendered.
    const uint32_t n = std::min(buffer.floatCount(), Surround3DChannelCache::kSlotFrames);
    Surround3DGlide::apply(ramp, from ? from : out, out, n);
}

// real-time
void scaleGlided(au::AudioBuffer& buffer, const Surround3DGlide::Ramp& ramp) noexcept {
    // Input and output are the same buffer here, so the buffer's own float count is the only bound
    // and no slot limit is needed.
    if (buffer.data) {
        Surround3DGlide::apply(ramp, buffer.floats(), buffer.floats(), buffer.floatCount());
    }
}

// What the woofer's and the tweeter's gain laws take besides the glided values: switches that only change between
// cycles.
struct BranchSwitches {
    // Means less bass when wooferGain fills it and less treble when tweeterGain does; each law
    // copies it into its own input field.
    bool reduce = false;
    bool tapCapture = false;
    bool twoChannelLayout = true;
};

// Values: full bass, intensity, woofer on, level. // real-time
float wooferLaw(const void* context, const Surround3DBranchGain::Values& v, float factor, float fade) noexcept {
    // The context must be the BranchSwitches that wooferGain hands to applyBranchGains. The
    // indexes of v follow the order of the targets array built there, so a change to one order
    // needs the same change in the other.
    const auto* c = static_cast<const BranchSwitches*>(context);
    surround3d::WooferInputs in;
    in.fullBassValue = v[0];
    in.intensity = v[1];
    in.wooferOn = v[2];
    in.level = v[3];
    in.bassFactor = factor;
    in.fadeIn = fade;
    in.reduceBass = c->reduce;
    in.tapCapture = c->tapCapture;
    in.twoChannelLayout = c->twoChannelLayout;
    return surround3d::wooferGain(in);
}

// Values: intensity, tweeter on, level. // real-time
float tweeterLaw(const void* context, const Surround3DBranchGain::Values& v, float factor, float) noexcept {
    // Same contract as wooferLaw, with the order of the targets in tweeterGain. Only three values
    // are used: the fourth target is a zero filler, and the fade argument is ignored because this
    // law has no fade-in.
    const auto* c = static_cast<const BranchSwitches*>(context);
    surround3d::TweeterInputs in;
    in.intensity = v[0];
    in.tweeterOn = v[1];
    in.level = v[2];
    in.trebleFactor = factor;
    in.reduceTreble = c->reduce;
    in.tapCapture = c->tapCapture;
    in.twoChannelLayout = c->twoChannelLayout;
    return surround3d::tweeterGain(in);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Render notifications: installing them

void OrvoMac3DEffect::addNotification(const std::shared_ptr<LTAudioEngineNode>& node, au::RenderProc proc) {
    // A callback is recorded only once the unit has accepted it, so lt_removeRenderNotification
    // undoes exactly the registrations that succeeded. A node without a platform unit is skipped
    // without an error.
    au::AudioUnit* unit = platformUnit(node);
    if (unit && unit->addRenderNotify(proc, this) == au::kNoErr) {
        notifications_.push_back({node, proc});
    }
}

// Chooses the set of callbacks from the 3D switch and the layout. The choice is made once, here,
// so a change of either takes effect on the callbacks only when this is called again.
void OrvoMac3DEffect::lt_addRenderNotification() {
    // Starting from an empty list lets this be called repeatedly: callbacks of the former layout
    // go away first and none is recorded twice, which would apply its gain twice.
    lt_removeRenderNotification();
    const Layout current = layout();
    // The render code reads this copy instead of calling layout(), so it is stored before the
    // callbacks that depend on it are added.
    renderLayout_.store(static_cast<int>(current), std::memory_order_relaxed);
    // With processing off, a single callback does all the work: no feeds are rewritten, no cache
    // is filled and the analysers get no samples.
    if (!enable3DProcessing()) {
        addNotification(multi_.node(kPassthrough), &OrvoMac3DEffect::levelOnly);
        return;
    }
    if (current == Layout::TwoChannel) {
        // captureInput stores the two input channels that stereoLeftFeeds and stereoRightFeeds
        // copy from, so those two depend on this callback being installed.
        addNotification(stereo_.node(kSurroundRootSplitter), &OrvoMac3DEffect::captureInput);
        addNotification(stereo_.node(kLeftSplitter), &OrvoMac3DEffect::stereoLeftFeeds);
        addNotification(stereo_.node(kRightSplitter), &OrvoMac3DEffect::stereoRightFeeds);
        addNotification(stereo_.node(kWooferBand), &OrvoMac3DEffect::wooferGain);
        addNotification(stereo_.node(kTweeter), &OrvoMac3DEffect::tweeterGain);
        // This layout needs a callback of its own for the analysers. In the other layouts
        // crossoverFeeds passes them the samples after rewriting its buffers.
        addNotification(stereo_.node(kFilterSplitter), &OrvoMac3DEffect::analyserFeed);
        return;
    }
    // Fills the channel cache that the feed callbacks added below read from; without it they would
    // have no current samples to copy.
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

// A removal has to name the same pair of callback and context that addNotification registered,
// hence the stored proc and this. Nodes that no longer have a unit are passed over, and the list
// is emptied in either case.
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

// A report the full queue refused is sent again, with the values of then, on the next cycle. // real-time
void OrvoMac3DEffect::reportMidLevel(const RenderReport& next) noexcept {
    midPending_ = !reports_.push(next);
}

// real-time
float OrvoMac3DEffect::level(uint32_t speaker) const noexcept {
    // A speaker's number is its on/off parameter, and ten more is its level: speaker 6 reads
    // switch 6 and level 16. A speaker that is off yields 0, so switching it glides like any other
    // level change.
    return renderValueForParameterId(speaker) != 0 ? renderValueForParameterId(10 + speaker) : 0.0f;
}

// real-time
Surround3DGlide::Ramp OrvoMac3DEffect::glide(GlideSlot slot, float target, uint32_t frames) noexcept {
    // Each slot keeps its own state between cycles, and next moves that state on. Callers
    // therefore take one ramp per bus and cycle and use it for all buffers; asking again for the
    // second buffer would start it where the first one ended.
    return glides_[static_cast<size_t>(slot)].next(target, std::min(frames, LTMaximumFramesPerSlice));
}

// real-time
float OrvoMac3DEffect::intensity() const noexcept {
    // Without a consultant the intensity counts as 0, so the gain laws still get a defined value.
    const LTQualityConsultant* consultant = renderConsultant();
    return consultant ? consultant->renderQualityParameter(kEQIntensity, kUnitTypeGraphicEQ) : 0.0f;
}

// real-time
bool OrvoMac3DEffect::postRender(const uint32_t* flags, const au::BufferList* data) noexcept {
    // The callbacks are notified both before and after a render. Only after it does the buffer
    // list hold finished samples, so work done in the earlier call would be overwritten, or done
    // twice.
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
    // Buffer 0 is the left channel and buffer 1 the right; further buffers are ignored. A buffer
    // without samples is skipped, which leaves the stored channel as it was.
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
                                              uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    // Bus 0 feeds speaker 0 and the other bus speaker 1. With parameter 0 on and parameter 10 at
    // 0.5, the gain on bus 0 is 0.5 times kStereoSpeakerFeed.
    const float gain = self->level(bus == 0 ? 0 : 1) * surround3d::kStereoSpeakerFeed;
    // The two buses need separate glide slots: with a shared one, each bus would ramp from the
    // other speaker's gain in every cycle.
    const auto ramp = self->glide(bus == 0 ? kGlideStereoLeftFront : kGlideStereoLeftSurround, gain, frames);
    for (uint32_t i = 0; i < data->count(); ++i) {
        // The samples come from the captured input and not from this buffer, so what the splitter
        // rendered here is replaced.
        copyGlided((*data)[i], self->leftData_.data(), ramp);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::stereoRightFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                               uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    // The right-hand counterpart of stereoLeftFeeds: bus 0 is speaker 2 and the other bus speaker
    // 3, read through parameters 2 and 12, or 3 and 13.
    const float gain = self->level(bus == 0 ? 2 : 3) * surround3d::kStereoSpeakerFeed;
    const auto ramp = self->glide(bus == 0 ? kGlideStereoRightFront : kGlideStereoRightSurround, gain, frames);
    for (uint32_t i = 0; i < data->count(); ++i) {
        copyGlided((*data)[i], self->rightData_.data(), ramp);
    }
    return au::kNoErr;
}

// Each channel's gain follows its own analyser; a buffer beyond the second takes the second's gains. An interleaved
// buffer takes one gain per frame. // real-time
void OrvoMac3DEffect::applyBranchGains(std::array<Surround3DBranchGain, 2>& gains, float BassTreble::Change::*factor,
                                       const Surround3DBranchGain::Values& targets, Surround3DBranchGain::Law law,
                                       const void* context, uint32_t frames, au::BufferList& data) noexcept {
    const uint32_t n = std::min(frames, LTMaximumFramesPerSlice);
    float* g = gainScratch_.data();
    for (uint32_t i = 0; i < data.count(); ++i) {
        // The gain curve is computed before the buffer is checked for samples. A second buffer
        // without data therefore still leaves the right channel's gains in the scratch array for
        // the buffers after it, and the gain state of both channels moves on.
        if (i < 2) {
            gains[i].process(nullptr, g, n, targets, i == 0 ? left_ : right_, factor, law, context);
        }
        au::AudioBuffer& buffer = data[i];
        float* x = buffer.floats();
        // Leaving at n == 0 also protects the division below.
        if (!x || n == 0) {
            continue;
        }
        // Derives the interleaving from the sizes: 1024 floats for 512 frames give 2, so frame k
        // covers x[2k] and x[2k + 1] and both take g[k]. 512 floats give 1, a plain one-channel
        // buffer.
        const uint32_t perFrame = std::max<uint32_t>(1, buffer.floatCount() / n);
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t c = 0; c < perFrame; ++c) {
                x[k * perFrame + c] *= g[k];
            }
        }
    }
}

// real-time
au::OSStatus OrvoMac3DEffect::wooferGain(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t frames,
                                         au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    // Parameter 5 switches the woofer and parameter 15 is its level. The switch is passed on as a
    // value of its own besides forcing the level to 0, so the law can tell an off woofer from one
    // turned down.
    const float on = self->renderValueForParameterId(5);
    const Surround3DBranchGain::Values targets = {self->fullBassValue(), self->intensity(), on,
                                                  on != 0 ? self->renderValueForParameterId(15) : 0.0f};
    BranchSwitches switches;
    switches.reduce = self->reduceBass();
    switches.tapCapture = self->useTapBasedUnit();
    switches.twoChannelLayout = self->renderLayout_.load(std::memory_order_relaxed) == int(Layout::TwoChannel);
    // The member pointer selects which factor of the analysers' result drives the gains, here
    // bass; tweeterGain runs the same code with treble.
    self->applyBranchGains(self->wooferGains_, &BassTreble::Change::bass, targets, &wooferLaw, &switches, frames,
                           *data);
    // Only the first channel's fade is published, as one value for both.
    self->fadeInLevel_.store(self->wooferGains_[0].fade(), std::memory_order_relaxed);
    // Scaled before the delay, so that a gain change meets the final mixer with the speakers' level changes.
    self->wooferDelay_.process(*data);
    // The report is due when either channel's mid factor changed or an earlier one was refused. It
    // carries the bass mean as well, but a change in bass alone does not send it.
    if (self->left_.midChanged || self->right_.midChanged || self->midPending_) {
        RenderReport next;
        next.mid = mean(self->left_.midFactor, self->right_.midFactor);
        next.bass = mean(self->left_.bassFactor, self->right_.bassFactor);
        self->reportMidLevel(next);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::tweeterGain(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                          uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    // Parameters 4 and 14 are the tweeter's switch and level, handled as in wooferGain. The last
    // target only fills the array, which the woofer needs at four values.
    const float on = self->renderValueForParameterId(4);
    const Surround3DBranchGain::Values targets = {self->intensity(), on,
                                                  on != 0 ? self->renderValueForParameterId(14) : 0.0f, 0.0f};
    BranchSwitches switches;
    switches.reduce = self->reduceTreble();
    switches.tapCapture = self->useTapBasedUnit();
    switches.twoChannelLayout = self->renderLayout_.load(std::memory_order_relaxed) == int(Layout::TwoChannel);
    self->applyBranchGains(self->tweeterGains_, &BassTreble::Change::treble, targets, &tweeterLaw, &switches, frames,
                           *data);
    // Delayed after the gain, in the same order as the woofer branch, so both branches treat a
    // gain change alike.
    self->tweeterDelay_.process(*data);
    return au::kNoErr;
}

// real-time
void OrvoMac3DEffect::feedAnalysers(const au::BufferList& data, uint32_t frames) noexcept {
    // Buffer 0 goes to the left analyser and buffer 1 to the right. With a single buffer only the
    // left analyser gets new samples.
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
au::OSStatus OrvoMac3DEffect::channelCache(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t,
                                           uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    // Detection runs before the mode and the active index are loaded, so whatever it changes
    // already counts for this cycle's copy.
    self->detectSource(*data);
    // Clearing first makes any slot that is not written below read as silence instead of repeating
    // the previous cycle's samples.
    self->cache_.zero(data->count(), frames);
    const uint64_t mode = self->renderSourceMode_.load(std::memory_order_relaxed);
    const au::BufferList& buffers = *data;
    // Gives null for a negative index, one past the last buffer, or a buffer without data. store
    // ignores null, so a channel that the device lacks needs no check of its own.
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
    // Only the left and right channels are kept in this mode; the remaining slots stay silent even
    // if their buffers carry samples.
    if (mode == 2) {
        store(self->getLeftChannelIndex(), bufferOf(self->getLeftChannelIndex()));
        store(self->getRightChannelIndex(), bufferOf(self->getRightChannelIndex()));
    } else if (mode == 1) {
        // The one active channel is copied into every slot, so a feed finds it whichever index it
        // asks for. With four buffers and active index 2, slots 0 to 3 all hold buffer 2. With an
        // index of -1 nothing is stored and all slots stay silent.
        const au::AudioBuffer* active = bufferOf(self->renderActiveIndex_.load(std::memory_order_relaxed));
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

// real-time
void OrvoMac3DEffect::detectSource(const au::BufferList& data) noexcept {
    (void)generateAudioSourceChannelInfo(data);
}

// With 3D processing off each device channel keeps its place and only takes its speaker's level. // real-time
au::OSStatus OrvoMac3DEffect::levelOnly(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t, uint32_t frames,
                                        au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    self->detectSource(*data);
    // Pairs of device channel index and speaker number. The row number also picks the glide slot,
    // counted from kGlideLevelOnly, so a row added, removed or moved must agree with the GlideSlot
    // values. Channels that no row names, such as the side ones, pass through unchanged.
    const std::pair<int32_t, uint32_t> channels[] = {
        {self->getLeftChannelIndex(), 0},   {self->getLeftRearChannelIndex(), 1},
        {self->getRightChannelIndex(), 2},  {self->getRightRearChannelIndex(), 3},
        {self->getCenterChannelIndex(), 6}, {self->getWooferChannelIndex(), 5}};
    for (size_t k = 0; k < std::size(channels); ++k) {
        const auto [index, speaker] = channels[k];
        // A channel the layout does not have, or that lies beyond the buffers of this render, is
        // skipped and its glide stays where it was.
        if (index >= 0 && static_cast<uint32_t>(index) < data->count()) {
            const auto slot = static_cast<GlideSlot>(kGlideLevelOnly + static_cast<int>(k));
            scaleGlided((*data)[uint32_t(index)], self->glide(slot, self->level(speaker), frames));
        }
    }
    return au::kNoErr;
}

// real-time
void OrvoMac3DEffect::frontFeeds(bool right, uint32_t bus, uint32_t frames, au::BufferList& data) noexcept {
    // Content and layout are loaded once at the top, so every decision below is made on the same
    // pair even if another thread stores a new value during the render.
    const Content content = surround3d::contentOfMode(renderSourceMode_.load(std::memory_order_relaxed));
    const Layout current = static_cast<Layout>(renderLayout_.load(std::memory_order_relaxed));
    const int32_t front = right ? getRightChannelIndex() : getLeftChannelIndex();
    const int32_t rear = right ? getRightRearChannelIndex() : getLeftRearChannelIndex();
    const uint32_t frontSpeaker = right ? 2 : 0;
    const uint32_t rearSpeaker = right ? 3 : 1;
    // The flag is loaded with acquire before the gain is read, so gains written ahead of a release
    // store of the flag are visible once it reads true. Reading the gain first would lose that.
    const bool testMix = hasTestMix_.load(std::memory_order_acquire);
    const float testGain =
        right ? testRightFront_.load(std::memory_order_relaxed) : testLeftFront_.load(std::memory_order_relaxed);
    const float factor = surround3d::speakerFeedFactor(current, content, bus);
    // One slot for each combination of side and bus, so the four speaker gains glide independently
    // although this method serves both sides.
    const GlideSlot glideSlot =
        right ? (bus == 0 ? kGlideRightFront : kGlideRightSurround) : (bus == 0 ? kGlideLeftFront : kGlideLeftSurround);

    if (current == Layout::FiveOne && content == Content::Single) {
        // One channel: it goes to the speakers that stand for it, and nowhere else.
        const float* slot = cache_.slot(front);
        if (!slot) {
            return;
        }
        const int32_t active = renderActiveIndex_.load(std::memory_order_relaxed);
        // A gain of -1 marks that this bus does not stand for the active channel; the buffers then
        // stay as rendered and the glide does not move. An active centre channel matches bus 0 on
        // both the left and the right call, so both front feeds carry it at speaker 6's level. An
        // active rear channel matches only bus 1 of its own side.
        float gain = -1;
        if (bus == 0 && active >= 0 && active == front) {
            gain = level(frontSpeaker) * factor;
        } else if (bus == 0 && active >= 0 && active == getCenterChannelIndex()) {
            gain = level(6) * factor;
        } else if (bus == 1 && active >= 0 && active == rear) {
            gain = level(rearSpeaker) * factor;
        }
        if (gain >= 0) {
            const auto ramp = glide(glideSlot, gain, frames);
            for (uint32_t i = 0; i < data.count(); ++i) {
                copyGlided(data[i], slot, ramp);
            }
        }
        return;
    }
    // Only surround content has rear channels of its own. For other content the rear speaker gets
    // the front channel of its side, still at the rear speaker's level.
    const bool fromRear = bus != 0 && content == Content::Surround;
    const float* slot = cache_.slot(fromRear ? rear : front);
    float gain = level(bus == 0 ? frontSpeaker : rearSpeaker) * factor;
    // The test gain replaces speaker level and feed factor together, on both buses. Surround
    // content ignores it, and so does the single-channel 5.1 case, which has returned above.
    if (content != Content::Surround && testMix) {
        gain = testGain;
    }
    // The test gain passes through the glide too, so entering or leaving the test mix ramps. If
    // the slot is missing, copyGlided applies the same ramp to the rendered samples.
    const auto ramp = glide(glideSlot, gain, frames);
    for (uint32_t i = 0; i < data.count(); ++i) {
        copyGlided(data[i], slot, ramp);
    }
}

// real-time
au::OSStatus OrvoMac3DEffect::leftFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                        uint32_t frames, au::BufferList* data) {
    if (postRender(flags, data)) {
        static_cast<OrvoMac3DEffect*>(refCon)->frontFeeds(false, bus, frames, *data);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::rightFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                         uint32_t frames, au::BufferList* data) {
    if (postRender(flags, data)) {
        static_cast<OrvoMac3DEffect*>(refCon)->frontFeeds(true, bus, frames, *data);
    }
    return au::kNoErr;
}

// real-time
au::OSStatus OrvoMac3DEffect::sideFeeds(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                        uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const uint64_t mode = self->renderSourceMode_.load(std::memory_order_relaxed);
    const Content content = surround3d::contentOfMode(mode);
    int32_t source = -1;
    // Content without surround channels sends the front pair to the sides. Surround in mode 3
    // takes the rear pair for them, and the other surround modes use the side channels themselves.
    if (content != Content::Surround) {
        source = bus == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex();
    } else if (mode == 3) {
        source = bus == 0 ? self->getLeftRearChannelIndex() : self->getRightRearChannelIndex();
    } else {
        source = bus == 0 ? self->getLeftSideSurroundChannelIndex() : self->getRightSideSurroundChannelIndex();
    }
    // Bus 0 is speaker 7 and the other bus speaker 8, so the switches are parameters 7 and 8 and
    // the levels 17 and 18.
    float gain = self->level(bus == 0 ? 7 : 8) * surround3d::sideFeedFactor(content, bus);
    if (content != Content::Surround && self->hasTestMix_.load(std::memory_order_acquire)) {
        gain = self->testLeftFront_.load(std::memory_order_relaxed);
    }
    const float* slot = self->cache_.slot(source);
    const auto ramp = self->glide(bus == 0 ? kGlideLeftSide : kGlideRightSide, gain, frames);
    for (uint32_t i = 0; i < data->count(); ++i) {
        copyGlided((*data)[i], slot, ramp);
    }
    return au::kNoErr;
}

// The centre input of the 3D mixer: the centre channel for surround content, silent otherwise (the speaker feeds
// that leave through output 0 are rewritten from the cache further on). // real-time
au::OSStatus OrvoMac3DEffect::centreFeed(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                         uint32_t frames, au::BufferList* data) {
    if (!postRender(flags, data)) {
        return au::kNoErr;
    }
    auto* self = static_cast<OrvoMac3DEffect*>(refCon);
    const Content content = surround3d::contentOfMode(self->renderSourceMode_.load(std::memory_order_relaxed));
    if (content == Content::Surround) {
        // For surround content only bus 1 is rewritten; the other outputs keep what the splitter
        // rendered.
        if (bus != 1) {
            return au::kNoErr;
        }
        const float* slot = self->cache_.slot(self->getCenterChannelIndex());
        if (!slot) {
            return au::kNoErr;
        }
        const auto ramp = self->glide(kGlideCentre, self->level(6) * surround3d::kCentreFeed, frames);
        for (uint32_t i = 0; i < data->count(); ++i) {
            copyGlided((*data)[i], slot, ramp);
        }
        return au::kNoErr;
    }
    const float gain =
        self->hasTestMix_.load(std::memory_order_acquire) ? self->testCenter_.load(std::memory_order_relaxed) : 0.0f;
    // Both ends of the ramp are equal, so the gain is constant over the buffer and takes effect at
    // once. The centre glide is not touched here and resumes from the last surround cycle's value.
    const Surround3DGlide::Ramp ramp{gain, gain};
    for (uint32_t i = 0; i < data->count(); ++i) {
        scaleGlided((*data)[i], ramp);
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
        // Stays -1 when no channel belongs in this buffer, and the copy below is then left out.
        int32_t source = -1;
        if (content == Content::Surround) {
            // Surround content puts the woofer channel into every buffer of bus 0, while the other
            // bus gets left in buffer 0 and right in the rest.
            source = bus == 0 ? lfe : (i == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex());
        } else if (content == Content::Stereo || current == Layout::SevenOne) {
            // Here both buses carry the left and right channels. Single-channel content in 7.1
            // comes this way as well, as the cache holds the active channel under both indexes in
            // mode 1.
            source = i == 0 ? self->getLeftChannelIndex() : self->getRightChannelIndex();
        } else if (bus == 0 && self->renderActiveIndex_.load(std::memory_order_relaxed) == lfe) {
            source = lfe;
        }
        // Scaled only when a channel was copied; otherwise the buffer stays as rendered.
        if (const float* slot = self->cache_.slot(source)) {
            copyGlided((*data)[i], slot, {gain, gain});
        }
    }
    // Fed after the loop, so the analysers see the rewritten and scaled samples, and on bus 0
    // only, so each cycle counts once. For surround content that means both analysers follow the
    // woofer channel.
    if (bus == 0) {
        self->feedAnalysers(*data, frames);
    }
    return au::kNoErr;
}
