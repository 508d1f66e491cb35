/*
 * Runs tables of names through the three ServiceName functions and compares exact bytes, mostly
 * around the 63-byte limit. The character constants have known lengths of 2, 3 and 4 bytes, so
 * each case can place a character exactly across the cut.
 */
#include "platform/net/ServiceName.h"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

using namespace std::string_literals;

// The replacement character is 3 bytes long, which matters where it stands near the limit.
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kEAcute = "\xC3\xA9";           // 2 bytes
const std::string kEuro = "\xE2\x82\xAC";         // 3 bytes
const std::string kGrinning = "\xF0\x9F\x98\x80"; // 4 bytes

std::string ascii(std::size_t n) {
    return std::string(n, 'a');
}

std::string repeat(const std::string& piece, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

TEST(ServiceNameTest, FittedCutsAtSixtyThreeBytesOnACharacterBoundaryAndRepairsInvalidUtf8) {
    // Thirty euro signs are 90 bytes and 21 of them are exactly 63, so that case fills the limit.
    // Several literals are split after a hex escape because b is itself a hex digit and would be
    // read as part of the escape. The NUL case needs the s suffix, since a plain literal would end
    // at the NUL.
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    } cases[] = {
        {"short ASCII", "Studio Mac", "Studio Mac"},
        {"empty", "", ""},
        {"ASCII of exactly 63 bytes", ascii(63), ascii(63)},
        {"ASCII over 63 bytes", ascii(80), ascii(63)},
        {"2-byte character over bytes 63-64", ascii(62) + kEAcute + "zz", ascii(62)},
        {"4-byte character over bytes 62-65", ascii(61) + kGrinning, ascii(61)},
        {"4-byte character ending at byte 63", ascii(59) + kGrinning + "z", ascii(59) + kGrinning},
        {"3-byte characters only", repeat(kEuro, 30), repeat(kEuro, 21)},
        {"stray byte",
         "a\xFF"
         "b",
         "a" + kFffd + "b"},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a" + kFffd + "b"},
        {"sequence cut short", "a\xE2\x82", "a" + kFffd},
        {"sequence cut short before ASCII",
         "a\xE2\x82"
         "b",
         "a" + kFffd + "b"},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd},
        {"UTF-16 surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"NUL", "a\0b"s, "a" + kFffd + "b"},
        {"replacement that would cross byte 63", ascii(61) + "\xFF", ascii(61)},
        {"valid text outside ASCII", "Wohnzimmer-M" + kEAcute + "nchen " + kGrinning,
         "Wohnzimmer-M" + kEAcute + "nchen " + kGrinning},
    };
    for (const auto& c : cases) {
        const std::string result = ServiceName::fitted(c.name);
        EXPECT_EQ(result, c.expected) << c.what;
        // Checked apart from the expected text, so a wrong expectation in the table cannot hide a
        // result over the limit.
        EXPECT_LE(result.size(), ServiceName::kMaximumBytes) << c.what;
    }
}

TEST(ServiceNameTest, FittedKeepingSuffixCutsOnlyTheHead) {
    // This suffix is 12 bytes, which leaves 51 for the head. In the long case the 8-byte prefix
    // takes part of that and 43 letters remain. In the multi-byte case 50 letters plus a 2-byte
    // character make 52, so the character is dropped whole and the result is 62 bytes.
    const std::string suffix = "-studio.orvo";
    struct Case {
        const char* what;
        std::string head;
        std::string suffix;
        std::string expected;
    } cases[] = {
        {"fits as it is", "1.5-sup-Desk", suffix, "1.5-sup-Desk" + suffix},
        {"long head", "1.5-sup-" + ascii(70), suffix, "1.5-sup-" + ascii(63 - 8 - suffix.size()) + suffix},
        {"multi-byte character at the cut", ascii(63 - suffix.size() - 1) + kEAcute, suffix,
         ascii(63 - suffix.size() - 1) + suffix},
        {"invalid head", "x\xFF", suffix, "x" + kFffd + suffix},
        {"suffix alone over the limit", "head", ascii(70), ascii(63)},
        {"suffix of exactly the limit", "head", ascii(63), ascii(63)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceName::fittedKeepingSuffix(c.head, c.suffix), c.expected) << c.what;
    }
}

TEST(ServiceNameTest, AlternativeCountsUpAndKeepsTheCounterWithinTheLimit) {
    // " #2" leaves 60 bytes for the base. With 59 letters a 3-byte euro sign would end at 62, so
    // it goes and the result has 62 bytes. Going from " #9" to " #10" costs one more byte, so the
    // base shrinks from 60 letters to 59.
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    } cases[] = {
        {"first collision", "Studio", "Studio #2"},
        {"second collision", "Studio #2", "Studio #3"},
        {"counter gains a digit", "Studio #9", "Studio #10"},
        {"no space before the mark", "Studio#2", "Studio#2 #2"},
        {"not a number", "Studio #2b", "Studio #2b #2"},
        {"63-byte name", ascii(63), ascii(60) + " #2"},
        {"63-byte name with a counter", ascii(60) + " #9", ascii(59) + " #10"},
        {"multi-byte character at the cut", ascii(59) + kEuro + "b", ascii(59) + " #2"},
        {"4-byte character at the cut", ascii(58) + kGrinning + "b", ascii(58) + " #2"},
    };
    for (const auto& c : cases) {
        const std::string result = ServiceName::alternative(c.name);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_LE(result.size(), ServiceName::kMaximumBytes) << c.what;
    }
}

} // namespace
} // namespace net
