/*
 * Exercises the codec from both sides: frames it encodes itself, and frames built by hand that it
 * must refuse. Small helpers make headers, frames and property lists independently of the
 * encoder's framing, so a mistake there cannot hide in both halves of a comparison. Further tests
 * split the stream at different places, follow a bad frame with a good one, and feed randomly
 * damaged bytes.
 */
#include "platform/ipc/FrameCodec.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ipc {
namespace {

using fnd::Data;
using fnd::Value;

// Mixes the value types a message may carry, with an empty array nested inside a dictionary. Both
// -3.5 and 1000.25 are exact in binary, so comparing for equality after a round trip is sound.
Value sampleMessage() {
    return Value{
        {"kind", Value("call")},
        {"id", Value(7)},
        {"selector", Value("volumeForDevice:")},
        {"arguments", Value(fnd::Array{Value(-3.5), Value(true), Value(Data{0, 255}), Value(fnd::Date(1000.25)),
                                       Value{{"nested", Value::array()}}})},
    };
}

// Writes whatever length it is given, over the cap or not: 0x00100001 becomes 01 00 10 00.
Data header(uint32_t size) {
    return Data{static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                static_cast<uint8_t>(size >> 24)};
}

// Wraps a payload without looking at it, so tests can frame what encode() would refuse.
Data frameOf(const Data& payload) {
    Data frame = header(static_cast<uint32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Data binaryPlist(const Value& value) {
    return fnd::PropertyList::encode(value, fnd::PropertyList::Format::Binary).value();
}

// {"d": [[[...{}...]]]} with `depth` arrays, written by hand because the encoder refuses what is too deep to read.
Data deeplyNestedPlist(int depth) {
    Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Position in this list is the object's number: 0 is the outer dictionary, 1 its key, 2 the
    // first array.
    std::vector<uint16_t> offsets;
    // References and table entries are two bytes with the high one first, the opposite order of
    // the frame header.
    auto ref = [&out](size_t object) {
        out.push_back(static_cast<uint8_t>(object >> 8));
        out.push_back(static_cast<uint8_t>(object));
    };
    offsets.push_back(static_cast<uint16_t>(out.size()));
    out.push_back(0xD1); // dictionary of one entry: key object 1, value object 2
    ref(1);
    ref(2);
    offsets.push_back(static_cast<uint16_t>(out.size()));
    out.push_back(0x51); // ASCII string of one character
    out.push_back('d');
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<uint16_t>(out.size()));
        out.push_back(0xA1); // array of one element: the next object
        // This array's offset is already in the list, so the list's size is the number of the
        // object to come: the first array is object 2 and points to 3.
        ref(offsets.size());
    }
    offsets.push_back(static_cast<uint16_t>(out.size()));
    out.push_back(0xD0); // empty dictionary
    const size_t tableOffset = out.size();
    for (uint16_t offset : offsets) {
        ref(offset);
    }
    // Bytes 16 to 23 name the top object and stay zero, which is the dictionary written first.
    Data trailer(32, 0);
    trailer[6] = 2; // offset size
    trailer[7] = 2; // reference size
    // Fills two 8-byte big-endian numbers from their last byte backwards: the object count in 8 to
    // 15, the table's place in 24 to 31. For depth 3 there are 6 objects, and the table starts at
    // byte 25.
    for (int i = 0; i < 8; ++i) {
        trailer[15 - i] = static_cast<uint8_t>(offsets.size() >> (8 * i));
        trailer[31 - i] = static_cast<uint8_t>(tableOffset >> (8 * i));
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

TEST(FrameCodec, EncodesLittleEndianLengthThenBinaryPlist) {
    Data frame = FrameCodec::encode(sampleMessage()).value();
    Data payload = binaryPlist(sampleMessage());
    ASSERT_EQ(frame.size(), FrameCodec::kHeaderSize + payload.size());
    EXPECT_EQ(Data(frame.begin(), frame.begin() + 4), header(static_cast<uint32_t>(payload.size())));
    EXPECT_EQ(Data(frame.begin() + 4, frame.end()), payload);
}

TEST(FrameCodec, RefusesToEncodeWhatIsNotAFrame) {
    EXPECT_EQ(FrameCodec::encode(Value("call")).error().code(), FrameCodec::kNotADictionaryError);
    EXPECT_FALSE(FrameCodec::encode(Value{{"nothing", Value()}}).ok()); // null has no property-list form
    // The string alone fills the cap, so the property list around it is certain to go over.
    std::string big(FrameCodec::kMaximumPayloadSize, 'x');
    EXPECT_EQ(FrameCodec::encode(Value{{"big", Value(big)}}).error().code(), FrameCodec::kFrameTooLargeError);
}

TEST(FrameCodec, DecodesFramesSplitAnywhereAndBackToBack) {
    Data one = FrameCodec::encode(sampleMessage()).value();
    Data two = FrameCodec::encode(Value{{"kind", Value("oneway")}}).value();
    Data stream = one;
    stream.insert(stream.end(), two.begin(), two.end());

    // One byte at a time and three at a time split the header; five gives the header and the first
    // payload byte; the full size delivers both frames in one append.
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{5}, stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameCodec codec;
        std::vector<Value> messages;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            codec.append(stream.data() + at, std::min(chunk, stream.size() - at));
            // One append may complete more than one frame, so messages are taken until next() has
            // none left.
            for (;;) {
                auto message = codec.next();
                ASSERT_TRUE(message.ok()) << message.error().localizedDescription();
                if (!*message) {
                    break;
                }
                messages.push_back(**message);
            }
        }
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], sampleMessage());
        EXPECT_EQ(messages[1], (Value{{"kind", Value("oneway")}}));
        EXPECT_EQ(codec.bufferedSize(), 0u);
    }
}

// One raw input and the error code that the first next() must give for it.
struct MalformedCase {
    const char* name;
    Data bytes;
    int64_t code;
};

// Each input goes to a fresh codec, is refused with its own code, and must leave that codec failed
// for good.
TEST(FrameCodec, MalformedFramesEndTheStream) {
    Data valid = binaryPlist(Value{{"a", Value(1)}});
    Data corrupt = valid;
    corrupt.resize(corrupt.size() - 10); // cuts into the trailer, keeping the length honest
    const std::vector<MalformedCase> cases = {
        {"claimed length over the cap", header(FrameCodec::kMaximumPayloadSize + 1), FrameCodec::kFrameTooLargeError},
        {"largest length the header can hold", header(0xffffffffu), FrameCodec::kFrameTooLargeError},
        {"empty payload", header(0), FrameCodec::kMalformedFrameError},
        {"xml property list",
         frameOf(fnd::PropertyList::encode(Value{{"a", Value(1)}}, fnd::PropertyList::Format::Xml).value()),
         FrameCodec::kMalformedFrameError},
        {"garbage before its length arrives",
         [] {
             // The header promises 1000 bytes and just one follows. It differs from the first byte
             // of the magic, so the codec must fail now and not wait for the other 999.
             Data d = header(1000);
             d.push_back('x');
             return d;
         }(),
         FrameCodec::kMalformedFrameError},
        {"corrupt binary plist", frameOf(corrupt), FrameCodec::kMalformedFrameError},
        {"array at the top", frameOf(binaryPlist(Value(fnd::Array{Value(1)}))), FrameCodec::kNotADictionaryError},
        {"nesting past the depth limit", frameOf(deeplyNestedPlist(fnd::PropertyList::kMaximumDepth + 8)),
         FrameCodec::kMalformedFrameError},
    };
    // The hand-made nesting is well formed when shallow, so only its depth is refused.
    ASSERT_TRUE(fnd::PropertyList::decode(deeplyNestedPlist(3)).ok());
    // A valid frame, so that a refusal after the bad one can come only from the stored failure.
    Data followUp = FrameCodec::encode(Value{{"after", Value(true)}}).value();
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCodec codec;
        codec.append(c.bytes.data(), c.bytes.size());
        auto result = codec.next();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), FrameCodec::kErrorDomain);
        EXPECT_EQ(result.error().code(), c.code);
        // Nothing after a bad frame is trusted, and nothing is kept for it.
        codec.append(followUp.data(), followUp.size());
        EXPECT_TRUE(codec.failed());
        EXPECT_FALSE(codec.next().ok());
        EXPECT_EQ(codec.bufferedSize(), 0u);
    }
}

// A frame one byte short is not an error: next() answers with no message, and the last byte alone
// completes it.
TEST(FrameCodec, TruncatedFrameWaitsWithoutFailing) {
    Data frame = FrameCodec::encode(sampleMessage()).value();
    FrameCodec codec;
    codec.append(frame.data(), frame.size() - 1);
    auto result = codec.next();
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(*result);
    codec.append(&frame.back(), 1);
    EXPECT_EQ(codec.next().value(), sampleMessage());
}

// Damages a valid frame in 2000 rounds. Either outcome, error or message, is accepted, but a
// message must be a dictionary.
TEST(FrameCodec, FuzzedFramesNeverCrashOrOverBuffer) {
    const Data valid = FrameCodec::encode(sampleMessage()).value();
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Data bytes = valid;
        // Between 1 and 8 bytes are overwritten; a random value may equal the old one, so some
        // rounds change little or nothing.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        // Cuts to a length from 0 up to the full frame, the +1 making the uncut frame possible.
        bytes.resize(random() % (bytes.size() + 1));
        FrameCodec codec;
        codec.append(bytes.data(), bytes.size());
        // The bound keeps the test finite even if next() were to go on giving messages.
        for (int taken = 0; taken < 4; ++taken) {
            auto result = codec.next();
            if (!result.ok() || !*result) {
                break;
            }
            EXPECT_TRUE((*result)->isDictionary());
        }
        // Also catches an offset past the buffer's end, as the unsigned subtraction in
        // bufferedSize() would then wrap to a huge number.
        EXPECT_LE(codec.bufferedSize(), bytes.size());
    }
}

} // namespace
} // namespace ipc
