/*
 * Runs one table of inputs through the decoder and the four encoders and compares the exact bytes.
 * An empty expected value stands for failure as well as for empty input.
 */
#include "app/core/OVURLUtilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each char becomes an unsigned byte, so \xc3 arrives as 0xc3 even where char is signed.
std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(OVURLUtilities, BytesArePercentDecodedAndEncodedPerURLComponent) {
    using Function = std::function<std::vector<uint8_t>(std::span<const uint8_t>)>;
    // The rows below keep references to these five objects, so they have to be declared before the
    // table and outlive it.
    const Function decode = removingPercentEncoding;
    const Function query = addingPercentEncodingForURLQuery;
    const Function path = addingPercentEncodingForURLPath;
    const Function host = addingPercentEncodingForURLHost;
    const Function fragment = addingPercentEncodingForURLFragment;
    struct Case {
        const char* name;
        const Function& function;
        std::vector<uint8_t> input;
        std::vector<uint8_t> expected;
    };
    // The byte 0xff occurs in no UTF-8 text.
    const std::vector<uint8_t> notUtf8{'a', 0xff, 'b'};
    // For example, a%2 lacks its second digit and %FF yields the lone byte 0xff, so both fail; é
    // is the bytes c3 a9 and is encoded byte by byte, as %C3%A9.
    const Case cases[] = {
        {"decode a blank", decode, bytes("a%20b"), bytes("a b")},
        {"decode UTF-8", decode, bytes("caf%C3%A9"), bytes("caf\xc3\xa9")},
        {"decode plain text", decode, bytes("plain"), bytes("plain")},
        {"decode a cut escape", decode, bytes("a%2"), {}},
        {"decode a bad escape", decode, bytes("%zz"), {}},
        {"decode to bytes that are not UTF-8", decode, bytes("%FF"), {}},
        {"decode bytes that are not UTF-8", decode, notUtf8, {}},
        {"decode nothing", decode, {}, {}},
        {"query", query, bytes("a b&c=d/e;f?g#h\xc3\xa9"), bytes("a%20b&c=d/e;f?g%23h%C3%A9")},
        {"path keeps no semicolon", path, bytes("/a b;c"), bytes("/a%20b%3Bc")},
        {"host", host, bytes("[::1]/x"), bytes("[::1]%2Fx")},
        {"fragment", fragment, bytes("top#1 2"), bytes("top%231%202")},
        {"encode bytes that are not UTF-8", query, notUtf8, {}},
        {"encode nothing", path, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.function(c.input), c.expected) << c.name;
    }
}

} // namespace
