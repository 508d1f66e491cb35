#include "platform/audio/units/PlayerNode.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>

namespace au {
namespace {

using test::pcm;

// A sine file at its own rate: channel c has frequency hz x (c + 1).
class SineFile : public AudioFileReader {
public:
    SineFile(double rate, double hz, int64_t length) : rate_(rate), hz_(hz), length_(length) {}
    StreamDescription processingFormat() const override { return pcm(rate_, 2); }
    int64_t length() const override { return length_; }
    OSStatus read(int64_t start, uint32_t frames, BufferList& into, uint32_t* framesRead) override {
        const auto n = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(frames, length_ - start)));
        for (uint32_t c = 0; c < into.count(); ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                into.floats(c)[i] =
                    0.5f * float(std::sin(2 * std::numbers::pi * hz_ * (c + 1) * double(start + i) / rate_));
            }
        }
        *framesRead = n;
        return kNoErr;
    }

private:
    double rate_;
    double hz_;
    int64_t length_;
};

struct Played {
    std::vector<float> left;
    std::vector<float> right;
};

// Renders the node in 512-frame cycles, letting its reader catch up before each, until `frames` are out.
Played play(PlayerNode& player, uint32_t frames) {
    Played out;
    for (uint32_t done = 0; done < frames; done += 512) {
        player.waitUntilBuffered();
        const auto cycle = test::renderBus(*player.audioUnit(), 0, 512, double(done));
        out.left.insert(out.left.end(), cycle[0].begin(), cycle[0].end());
        out.right.insert(out.right.end(), cycle[1].begin(), cycle[1].end());
    }
    return out;
}

// Files at the output's rate, above and below it: each plays at its own pitch and for its own length.
TEST(PlayerNode, ConvertsAFilesRateToTheOutputRateKeepingItsPitchAndLength) {
    for (const double fileRate : {96000.0, 48000.0, 44100.0, 22050.0}) {
        SCOPED_TRACE(fileRate);
        auto player = PlayerNode::make();
        ASSERT_EQ(player->audioUnit()->setStreamFormat(kScopeOutput, 0, pcm(48000, 2)), kNoErr);
        ASSERT_EQ(player->audioUnit()->initialize(), kNoErr);
        std::promise<void> done;
        // Half a second of the file, scheduled from its second quarter second.
        auto file = std::make_shared<SineFile>(fileRate, 1000, int64_t(fileRate));
        ASSERT_EQ(
            player->scheduleSegment(file, int64_t(fileRate / 4), uint32_t(fileRate / 2), [&] { done.set_value(); }),
            kNoErr);
        player->play();
        const Played out = play(*player, 48000);
        EXPECT_NEAR(test::measureFrequency({out.left.begin() + 1000, out.left.begin() + 23000}, 48000), 1000, 2);
        EXPECT_NEAR(test::measureFrequency({out.right.begin() + 1000, out.right.begin() + 23000}, 48000), 2000, 4);
        size_t first = out.left.size();
        size_t last = 0;
        for (size_t i = 0; i < out.left.size(); ++i) {
            if (std::fabs(out.left[i]) > 0.01f) {
                first = std::min(first, i);
                last = i;
            }
        }
        EXPECT_LE(first, 3u) << "the segment starts with its own first frame";
        EXPECT_NEAR(double(last), 24000, 48) << "half a second at the output rate";
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(player->playerTime(*player->lastRenderTime())->sampleTime, double(out.left.size() - 512))
            << "the player time counts output frames";
    }
}

} // namespace
} // namespace au
