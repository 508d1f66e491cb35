/*
 * Checks the round trip from value to scrambled archive and back, and that null values and
 * unreadable bytes give nothing, using a toy scrambler in both directions.
 */
#include "app/settings/OVDictionaryTransformer.h"

#include "app/settings/OVConstants.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A stand-in scrambler: reversed bytes, each flipped. Enough to tell scrambled bytes from the plain archive.
std::optional<fnd::Data> flip(const fnd::Data& data) {
    if (data.empty()) {
        return std::nullopt;
    }
    // Reversing and flipping undoes itself, so one function serves both ways: {1, 2} becomes
    // {0xA7, 0xA4}, and a second pass gives {1, 2} again.
    fnd::Data out(data.rbegin(), data.rend());
    std::for_each(out.begin(), out.end(), [](uint8_t& byte) { byte ^= 0xA5; });
    return out;
}

TEST(OVDictionaryTransformerTest, StoresTheScrambledArchiveAndReadsItBack) {
    const OVDictionaryTransformer transformer(flip, flip);
    for (const fnd::Value& value :
         {fnd::Value{{"0", "Preset_08"}, {"headphone", fnd::Value{{"2", 0.25}}}},
          fnd::Value(fnd::Array{"com.lumentide.orvo3d.drc", "com.lumentide.orvo3d.pitch"}), fnd::Value::dictionary()}) {
        std::optional<fnd::Data> stored = transformer.transformedValue(value);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored, flip(*OVConstants::archiveObject(value)));
        EXPECT_EQ(transformer.reverseTransformedValue(*stored), value);
    }
}

TEST(OVDictionaryTransformerTest, NothingAndDamagedDataReadAsNothing) {
    const OVDictionaryTransformer transformer(flip, flip);
    EXPECT_FALSE(transformer.transformedValue(fnd::Value()));
    EXPECT_TRUE(transformer.reverseTransformedValue({}).isNull());
    // These four bytes pass through flip without failing, so the null here must come from the
    // unarchiving step; the empty input above already stops at flip.
    EXPECT_TRUE(transformer.reverseTransformedValue({1, 2, 3, 4}).isNull());
    const fnd::Data plainArchive = *OVConstants::archiveObject(fnd::Value{{"a", 1}});
    EXPECT_TRUE(transformer.reverseTransformedValue(plainArchive).isNull()) << "unscrambled data is not accepted";
}

} // namespace
