/*
 * Tests the block-style unit base through a small unit that doubles its input. The unit counts its
 * resource callbacks and records parameter changes, so the tests can check what the base class and
 * the tree passed on to it. Rendering goes through the platform side, which covers the path from
 * renderBus to renderBlock and back through the pull block.
 */
#include "platform/audio/units/ExtensionAudioUnit.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace au {
namespace {

constexpr ComponentDescription kDescription{kTypeEffect, 0x626c6b20 /* 'blk ' */, 0x74657374, 0, 0};

// Doubles its input, pulled straight into the output buffers; its input bus takes at most four channels.
class DoublingUnit : public ExtensionAudioUnit {
public:
    DoublingUnit() : ExtensionAudioUnit(kDescription, StreamDescription::float32(48000, 2)) {
        // The 4 is the channel limit that makes a six-channel format fail and a four-channel one
        // pass, although the bus starts out with two.
        auto input = std::make_shared<UnitBus>(StreamDescription::float32(48000, 2), 4);
        auto output = std::make_shared<UnitBus>(StreamDescription::float32(48000, 2));
        setBusArrays(std::make_unique<UnitBusArray>(UnitBusArray::Type::Input, std::vector{input}),
                     std::make_unique<UnitBusArray>(UnitBusArray::Type::Output, std::vector{output}));
        auto tree = ParameterTree::createTreeWithChildren({{7, "7", "Level", ParameterUnit::Decibels, -6, 6, 1.5f},
                                                           {9, "9", "Mode", ParameterUnit::Indexed, 0, 3, 0}});
        // The observer writes into this unit, so the tree must not be changed through another
        // owner once the unit is gone.
        tree->setImplementorValueObserver([this](const ParameterTree::Parameter& p, float v) {
            observed.push_back({p.address, v});
        });
        tree->setImplementorStringFromValueCallback([](const ParameterTree::Parameter& p, const float* v) {
            // A null value means the parameter's current one. The cast cuts off the fraction, so
            // 1.5 prints as 1.
            return p.name + "=" + std::to_string(static_cast<int>(v ? *v : p.value));
        });
        setParameterTree(std::move(tree));
    }

    OSStatus renderBlock(uint32_t* flags, const TimeStamp* timeStamp, uint32_t frames, uint32_t, BufferList* out,
                         const PullInputBlock* pull) noexcept override {
        if (!pull) {
            return kErrNoConnection;
        }
        const OSStatus status = (*pull)(flags, timeStamp, frames, 0, out);
        // A failed pull skips the loop, so its status is returned and the buffers are left
        // unscaled.
        for (uint32_t b = 0; status == kNoErr && b < out->count(); ++b) {
            for (uint32_t i = 0; i < frames; ++i) {
                out->floats(b)[i] *= 2;
            }
        }
        return status;
    }

    // Address and new value of the changes the tree reported, in order.
    std::vector<std::pair<uint64_t, float>> observed;
    int allocations = 0;
    int deallocations = 0;

protected:
    OSStatus allocateRenderResources() override {
        ++allocations;
        return kNoErr;
    }
    void deallocateRenderResources() override { ++deallocations; }
};

TEST(ExtensionAudioUnit, RendersThroughItsBlockAndAnswersNoConnectionWithoutAnInput) {
    DoublingUnit unit;
    ASSERT_EQ(unit.initialize(), kNoErr);
    EXPECT_EQ(unit.allocations, 1);
    EXPECT_EQ(unit.maximumFramesToRender(), kDefaultMaximumFramesPerSlice);
    OSStatus status = kNoErr;
    // No input is connected yet, so the unit gets a null pull block and its error must come out
    // unchanged.
    test::renderBus(unit, 0, 8, 0, &status);
    EXPECT_EQ(status, kErrNoConnection);
    test::TestSignal ramp([](uint32_t channel, double frame) { return float(channel + 1) * float(frame); });
    ASSERT_EQ(ramp.feed(unit), kNoErr);
    const auto out = test::renderBus(unit, 0, 8, 100, &status);
    ASSERT_EQ(status, kNoErr);
    // The slice starts at time 100, so index 3 is frame 103. Channel 0 carries the frame and
    // channel 1 twice the frame; doubling gives 206 and 412.
    EXPECT_EQ(out[0][3], 2.0f * 103);
    EXPECT_EQ(out[1][3], 4.0f * 103);
    unit.uninitialize();
    EXPECT_EQ(unit.deallocations, 1);
}

TEST(ExtensionAudioUnit, BusesKeepTheirChannelLimitAndFollowTheFormats) {
    DoublingUnit unit;
    // The refused format must leave no trace; the accepted one below has to show up in the bus
    // object, rate and channels alike.
    EXPECT_NE(unit.setStreamFormat(kScopeInput, 0, test::pcm(48000, 6)), kNoErr);
    EXPECT_EQ(unit.setStreamFormat(kScopeInput, 0, test::pcm(44100, 4)), kNoErr);
    EXPECT_EQ(unit.inputBusses()->bus(0)->format().channelsPerFrame, 4u);
    EXPECT_EQ(unit.inputBusses()->bus(0)->format().sampleRate, 44100);
    EXPECT_EQ(unit.inputBusses()->busType(), UnitBusArray::Type::Input);
    EXPECT_EQ(unit.outputBusses()->count(), 1u);
}

TEST(ExtensionAudioUnit, TheTreeTellsItsObserverAndFormatsValues) {
    DoublingUnit unit;
    ParameterTree& tree = *unit.parameterTree();
    ASSERT_EQ(tree.allParameters().size(), 2u);
    EXPECT_EQ(tree.allParameters()[1].identifier, "9");
    EXPECT_TRUE(tree.setValue(9, 2.0f));
    // No parameter has address 8, so the call answers false and the observer hears nothing: one
    // entry is recorded, not two.
    EXPECT_FALSE(tree.setValue(8, 1.0f));
    ASSERT_EQ(unit.observed.size(), 1u);
    EXPECT_EQ(unit.observed[0].first, 9u);
    EXPECT_EQ(tree.valueOf(9), 2.0f);
    // The second argument is the fallback for an unknown address.
    EXPECT_EQ(tree.valueOf(8, -1.0f), -1.0f);
    const float value = 3;
    EXPECT_EQ(tree.stringFromValue(7, &value), "Level=3");
    // Without a value the default 1.5 is used, as parameter 7 has not been set.
    EXPECT_EQ(tree.stringFromValue(7), "Level=1");
    EXPECT_EQ(tree.stringFromValue(8), "");
}

} // namespace
} // namespace au
