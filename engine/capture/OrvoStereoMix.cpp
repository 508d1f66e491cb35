/*
 * Folds a list of mono channel buffers into one left and one right output, and widens a stereo
 * pair in place. downMix picks a routine by the channel mode; each one weights the source buffers,
 * sums them where a side has several, and copies the result out. The sources serve as scratch
 * space, so they no longer hold the original samples afterwards, and mixing the same buffers twice
 * would apply the weights and the preamp twice. Both outputs need room for kOutputSamples floats.
 */
#include "engine/capture/OrvoStereoMix.h"

#include <algorithm>
#include <cstring>

namespace {

using Channel = LTAudioSourceChannel;

bool isLeftSide(Channel c) {
    return c == Channel::Left || c == Channel::LeftRear || c == Channel::LeftSideSurround;
}
bool isRightSide(Channel c) {
    return c == Channel::Right || c == Channel::RightRear || c == Channel::RightSideSurround;
}
// Centre and woofer belong to neither side and go to both.
bool isShared(Channel c) {
    return c == Channel::Center || c == Channel::Woofer;
}

// Gives null for a negative index, one beyond the list, or a buffer without data, so callers need
// a single null check for a channel that cannot be used.
au::AudioBuffer* bufferAt(au::BufferList& buffers, int32_t index) {
    if (index < 0 || uint32_t(index) >= buffers.count() || buffers[uint32_t(index)].data == nullptr) {
        return nullptr;
    }
    return &buffers[uint32_t(index)];
}

au::AudioBuffer* bufferOf(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, Channel c) {
    return bufferAt(buffers, info.bufferIndexOf(c));
}

// Capped at the size of an output, so a longer source is cut off. A shorter one leaves the rest of
// the output as it was.
uint32_t samplesOf(const au::AudioBuffer& b) {
    return std::min(b.floatCount(), OrvoStereoMix::kOutputSamples);
}

// Covers the whole buffer, even samples past kOutputSamples that copyInto will not take.
void scale(au::AudioBuffer& b, float gain) {
    float* s = b.floats();
    const uint32_t n = b.floatCount();
    for (uint32_t i = 0; i < n; ++i) {
        s[i] *= gain;
    }
}

void copyInto(float* out, const au::AudioBuffer& b) {
    std::memcpy(out, b.data, samplesOf(b) * sizeof(float));
}

void zero(float* out) {
    std::memset(out, 0, OrvoStereoMix::kOutputSamples * sizeof(float));
}

// a += b over the shorter of the two.
void accumulate(au::AudioBuffer& a, const au::AudioBuffer& b) {
    // The sum lands in a; where a is longer, its tail is kept without any addition.
    const uint32_t n = std::min(a.floatCount(), b.floatCount());
    float* x = a.floats();
    const float* y = b.floats();
    for (uint32_t i = 0; i < n; ++i) {
        x[i] += y[i];
    }
}

} // namespace

// real-time
void OrvoStereoMix::downMix(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                            float* right) noexcept {
    // With no channels described there is nothing to mix, and clearing both outputs keeps older
    // samples from being heard again.
    if (info.empty()) {
        zero(left);
        zero(right);
        return;
    }
    switch (info.mode) {
    case kAudioSourceModeMultichannel:
        downMix5_1(buffers, info, preamp, left, right);
        break;
    case kAudioSourceModeTwoChannels:
        downMixStereo(buffers, info, preamp, left, right);
        break;
    case kAudioSourceModeOneChannel:
        downMixMono(buffers, info, preamp, left, right);
        break;
    default:
        // Any mode not named above is mixed as eight channels.
        downMixN_1(buffers, info, preamp, left, right);
        break;
    }
}

void OrvoStereoMix::downMixMono(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp,
                                float* left, float* right) noexcept {
    const Channel c = info.activeChannels[0].channel;
    au::AudioBuffer* b = bufferAt(buffers, int32_t(info.activeChannels[0].bufferIndex));
    if (b == nullptr) {
        return;
    }
    if (isLeftSide(c) || isRightSide(c)) {
        // A single side channel stays on its side.
        scale(*b, preamp);
        // The other side is cleared, as nothing else will write to it.
        zero(isLeftSide(c) ? right : left);
        copyInto(isLeftSide(c) ? left : right, *b);
    } else if (isShared(c)) {
        // Halved because the same signal goes to both sides: a centre sample of 0.8 at preamp 1
        // gives 0.4 left and 0.4 right.
        scale(*b, 0.5f * preamp);
        copyInto(left, *b);
        copyInto(right, *b);
    }
}

void OrvoStereoMix::downMixStereo(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp,
                                  float* left, float* right) noexcept {
    for (uint32_t i = 0; i < info.count; ++i) {
        const Channel c = info.activeChannels[i].channel;
        au::AudioBuffer* b = bufferAt(buffers, int32_t(info.activeChannels[i].bufferIndex));
        if (b == nullptr) {
            continue;
        }
        // Scaled once, before either copy, so a shared channel reaches both sides at the same
        // level.
        scale(*b, preamp);
        if (isLeftSide(c) || isShared(c)) {
            copyInto(left, *b);
        }
        if (isRightSide(c) || isShared(c)) {
            copyInto(right, *b);
        }
    }
}

void OrvoStereoMix::downMix5_1(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                               float* right) noexcept {
    au::AudioBuffer* c = bufferOf(buffers, info, Channel::Center);
    au::AudioBuffer* lfe = bufferOf(buffers, info, Channel::Woofer);
    au::AudioBuffer* l = bufferOf(buffers, info, Channel::Left);
    au::AudioBuffer* ls = bufferOf(buffers, info, Channel::LeftRear);
    au::AudioBuffer* r = bufferOf(buffers, info, Channel::Right);
    au::AudioBuffer* rs = bufferOf(buffers, info, Channel::RightRear);
    // All six buffers are checked before the first one is scaled, so an incomplete set leaves
    // sources and outputs untouched.
    if (!c || !lfe || !l || !ls || !r || !rs) {
        return;
    }
    scale(*c, 0.3f * preamp);
    scale(*lfe, 0.2f * preamp);
    // Centre and woofer are summed once and the sum used for both sides, so this has to come
    // before either side adds c.
    accumulate(*c, *lfe);
    scale(*l, 0.45f * preamp);
    scale(*ls, 0.3f * preamp);
    accumulate(*l, *c);
    accumulate(*l, *ls);
    // Left is now 0.45 L + 0.3 C + 0.2 LFE + 0.3 Ls. With each channel at 1 and a preamp of 1 that
    // is 1.25, so loud material can go beyond full scale.
    copyInto(left, *l);
    scale(*r, 0.45f * preamp);
    scale(*rs, 0.3f * preamp);
    accumulate(*r, *c);
    accumulate(*r, *rs);
    copyInto(right, *r);
}

void OrvoStereoMix::downMixN_1(au::BufferList& buffers, const LTAudioSourceChannelInfo& info, float preamp, float* left,
                               float* right) noexcept {
    au::AudioBuffer* c = bufferOf(buffers, info, Channel::Center);
    au::AudioBuffer* lfe = bufferOf(buffers, info, Channel::Woofer);
    au::AudioBuffer* l = bufferOf(buffers, info, Channel::Left);
    au::AudioBuffer* lr = bufferOf(buffers, info, Channel::LeftRear);
    au::AudioBuffer* lss = bufferOf(buffers, info, Channel::LeftSideSurround);
    au::AudioBuffer* r = bufferOf(buffers, info, Channel::Right);
    au::AudioBuffer* rr = bufferOf(buffers, info, Channel::RightRear);
    au::AudioBuffer* rss = bufferOf(buffers, info, Channel::RightSideSurround);
    // As in the six-channel mix, one unusable buffer stops the work before anything is changed.
    if (!c || !lfe || !l || !lr || !lss || !r || !rr || !rss) {
        return;
    }
    scale(*c, 0.3f * preamp);
    scale(*lfe, 0.2f * preamp);
    accumulate(*c, *lfe);
    // With two surrounds on each side the front weight drops from 0.45 to 0.3, and the surrounds
    // take 0.2 and 0.25. The weights for one side still add up to 1.25, the same as with six
    // channels.
    scale(*l, 0.3f * preamp);
    scale(*lr, 0.2f * preamp);
    scale(*lss, 0.25f * preamp);
    accumulate(*l, *c);
    accumulate(*l, *lr);
    accumulate(*l, *lss);
    copyInto(left, *l);
    scale(*r, 0.3f * preamp);
    scale(*rr, 0.2f * preamp);
    scale(*rss, 0.25f * preamp);
    accumulate(*r, *c);
    accumulate(*r, *rr);
    accumulate(*r, *rss);
    copyInto(right, *r);
}

// real-time
void OrvoStereoMix::widen(au::BufferList& buffers, uint32_t frames, float width) noexcept {
    // Works on two separate mono buffers; interleaved data or another channel count is left as it
    // is, and so is a width of 0.
    if (width == 0.0f || buffers.count() != 2 || buffers[0].numberChannels != 1 || buffers[1].numberChannels != 1 ||
        buffers[0].data == nullptr || buffers[1].data == nullptr) {
        return;
    }
    const uint32_t n = std::min({frames, buffers[0].floatCount(), buffers[1].floatCount()});
    // k = -w / (3 * sqrt(2)): the mid loses what the sides gain, and the whole is lifted back by g.
    const float k = width / -4.242640687119286f;
    // At width 1, k is about -0.236 and g about 1.354. Equal samples of 1 and 1 then shrink to
    // about 0.715, while opposite ones of 1 and -1 grow to 1.354 and -1.354. At width -1, k is
    // 0.236 and g 0.764, and the effect turns round: equal samples become about 1.125 and opposite
    // ones 0.764.
    const float g = k < 0.0f ? 1.0f - 1.5f * k : 1.0f - k;
    float* l = buffers[0].floats();
    float* r = buffers[1].floats();
    for (uint32_t i = 0; i < n; ++i) {
        // Taken before either sample is overwritten, since both sides need the sum of the original
        // pair.
        const float t = k * (l[i] + r[i]);
        l[i] = g * (l[i] + t);
        r[i] = g * (r[i] + t);
    }
}
