// Units that pull their input straight into the caller's output buffers: the result must be what the copying path
// gave, in the buffers the caller handed in, even when the source answers with memory of its own.
#include "platform/audio/units/EffectUnit.h"
#include "platform/audio/units/MultiChannelMixer.h"
#include "platform/audio/units/StereoMixer.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace au {
namespace {

using test::pcm;

constexpr uint32_t kFrames = 4;

// Writes channel c as (c + 1) * 10 + frame; when `repoint` is set it answers with its own memory instead of the
// buffers it was handed, as a source that already holds its samples may.
struct Source {
    bool repoint = false;
    std::array<std::array<float, kFrames>, 2> own{};

    OSStatus feed(AudioUnit& unit, uint32_t bus) {
        return unit.setPropertyValue(kPropertySetRenderCallback, kScopeInput, bus, RenderCallback{&render, this});
    }
    static float value(uint32_t c, uint32_t n) { return float((c + 1) * 10 + n); }
    static OSStatus render(void* refCon, uint32_t*, const TimeStamp*, uint32_t, uint32_t frames, BufferList* data) {
        auto* self = static_cast<Source*>(refCon);
        for (uint32_t c = 0; c < data->count(); ++c) {
            if (self->repoint) {
                (*data)[c].data = self->own[c].data();
            }
            for (uint32_t n = 0; n < frames; ++n) {
                data->floats(c)[n] = value(c, n);
            }
        }
        return kNoErr;
    }
};

// out = 2 * in, checking on every call whether it was handed its output as its input.
class Doubler : public EffectUnit {
public:
    explicit Doubler(bool inPlace)
        : EffectUnit({kTypeEffect, 0x64626c72 /* 'dblr' */, 0x54657374, 0, 0}), inPlace_(inPlace) {}
    bool sawSameBuffers = false;
    bool sawSeparateBuffers = false;

protected:
    bool processesInPlace() const noexcept override { return inPlace_; }
    void process(const float* const* in, uint32_t, float* const* out, uint32_t channels,
                 uint32_t frames) noexcept override {
        for (uint32_t c = 0; c < channels; ++c) {
            (in[c] == out[c] ? sawSameBuffers : sawSeparateBuffers) = true;
            for (uint32_t n = 0; n < frames; ++n) {
                out[c][n] = 2 * in[c][n];
            }
        }
    }

private:
    bool inPlace_;
};

// Renders into buffers of the test's own and checks the unit left the list pointing at them.
std::vector<std::vector<float>> renderIntoOwn(AudioUnit& unit) {
    std::vector<std::vector<float>> memory(2, std::vector<float>(kFrames, -1.0f));
    BufferList list(2);
    for (uint32_t c = 0; c < 2; ++c) {
        list[c] = {1, kFrames * sizeof(float), memory[c].data()};
    }
    const TimeStamp stamp = TimeStamp::withSampleTime(0);
    uint32_t flags = 0;
    EXPECT_EQ(unit.render(&flags, &stamp, 0, kFrames, &list), kNoErr);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(list[c].data, memory[c].data()) << "channel " << c;
    }
    return memory;
}

TEST(PullInPlace, AnEffectGetsItsOutputAsInputOnlyWhenItSaysItCanAndTheResultIsTheSame) {
    struct Case {
        bool inPlace;
        bool repoint;
    };
    for (const Case k : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "in place " << k.inPlace << ", source repoints " << k.repoint);
        Doubler unit(k.inPlace);
        Source source{k.repoint};
        ASSERT_EQ(source.feed(unit, 0), kNoErr);
        ASSERT_EQ(unit.initialize(), kNoErr);
        const auto out = renderIntoOwn(unit);
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t n = 0; n < kFrames; ++n) {
                EXPECT_EQ(out[c][n], 2 * Source::value(c, n)) << c << "," << n;
            }
        }
        EXPECT_EQ(unit.sawSameBuffers, k.inPlace);
        EXPECT_EQ(unit.sawSeparateBuffers, !k.inPlace);
    }
}

// The first input of a mixer lands in the output itself: its volume, a later input, the master volume and a source
// that answers with its own memory must all come out as in the summing path.
TEST(PullInPlace, MixersLandTheirFirstInputInTheOutput) {
    struct Case {
        const char* name;
        bool stereoMixer;
        bool repoint;
        float firstVolume;
        float master;
    };
    const Case cases[] = {
        {"stereo mixer", true, false, 0.5f, 1.0f},
        {"stereo mixer, repointing source", true, true, 0.5f, 0.25f},
        {"stereo mixer, unity", true, true, 1.0f, 1.0f},
        {"multichannel mixer", false, false, 0.5f, 1.0f},
        {"multichannel mixer, repointing source", false, true, 0.5f, 0.25f},
        {"multichannel mixer, unity", false, true, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<AudioUnit> mixer;
        if (k.stereoMixer) {
            mixer = std::make_unique<StereoMixer>();
        } else {
            mixer = std::make_unique<MultiChannelMixer>();
        }
        ASSERT_EQ(mixer->setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{3}), kNoErr);
        // Bus 0 stays unconnected, bus 1 is the first stereo input, bus 2 a mono one added after it.
        ASSERT_EQ(mixer->setStreamFormat(kScopeInput, 2, pcm(44100, 1)), kNoErr);
        Source first{k.repoint};
        test::TestSignal mono([](uint32_t, double) { return 1000.0f; });
        ASSERT_EQ(first.feed(*mixer, 1), kNoErr);
        ASSERT_EQ(mono.feed(*mixer, 2), kNoErr);
        mixer->setParameter(0, kScopeInput, 1, k.firstVolume);
        mixer->setParameter(0, kScopeOutput, 0, k.master);
        ASSERT_EQ(mixer->initialize(), kNoErr);
        const auto out = renderIntoOwn(*mixer);
        for (uint32_t c = 0; c < 2; ++c) {
            // The stereo mixer feeds a mono input to both sides; the multichannel mixer to channel 0 only.
            const float monoPart = c == 0 || k.stereoMixer ? 1000.0f : 0.0f;
            for (uint32_t n = 0; n < kFrames; ++n) {
                EXPECT_FLOAT_EQ(out[c][n], (Source::value(c, n) * k.firstVolume + monoPart) * k.master)
                    << c << "," << n;
            }
        }
    }
}

} // namespace
} // namespace au
