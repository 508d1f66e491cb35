// The streamed digest of a descriptor against the in-memory one, across the reader's slice boundaries.
#include "platform/security/Digest.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/security/Encoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace sec {
namespace {

// A pattern that differs at every slice boundary, so a dropped or repeated slice changes the digest.
fnd::Data patterned(size_t size) {
    fnd::Data bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 11));
    }
    return bytes;
}

// Gives each test a temporary home, in which content is written to a file and reopened for
// hashing.
class DigestOfDescriptor : public ::testing::Test {
protected:
    // Returns a fresh read-only descriptor at offset 0, which the caller has to close. Each call
    // truncates and rewrites the same file, so an earlier descriptor must be finished with before
    // the next call.
    int openWith(const fnd::Data& bytes) {
        const std::string path = home_.file("content");
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(out, 0);
        EXPECT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(out);
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(in, 0);
        return in;
    }

    fnd::test::TemporaryHome home_{"orvo-digest"};
};

TEST_F(DigestOfDescriptor, MatchesTheDigestOfTheSameBytesAtEverySize) {
    constexpr size_t kSlice = size_t{1} << 20;
    // With slices of 1048576 bytes, these sizes cover no data, one short read, one byte either
    // side of a full slice, exactly one slice, and three slices with 7 bytes over.
    for (const size_t size : {size_t{0}, size_t{3}, kSlice - 1, kSlice, kSlice + 1, 3 * kSlice + 7}) {
        const fnd::Data bytes = patterned(size);
        const int fd = openWith(bytes);
        // A reader that had moved the offset must not change what is hashed, nor be moved itself.
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(size / 2), SEEK_SET), static_cast<off_t>(size / 2));
        auto digest = Digest::sha256(fd);
        ASSERT_TRUE(digest.ok()) << size;
        EXPECT_EQ(*digest, Digest::sha256(bytes)) << size;
        // Seeking by 0 from the current position reports the offset without moving it. For the
        // 3-byte file it must still be 1.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(size / 2)) << size;
        ::close(fd);
    }
}

TEST_F(DigestOfDescriptor, KnownAnswerAndOneChangedByte) {
    const std::string text = "abc";
    int fd = openWith(fnd::Data(text.begin(), text.end()));
    auto digest = Digest::sha256(fd);
    ::close(fd);
    ASSERT_TRUE(digest.ok());
    // The well-known SHA-256 of "abc" ties the result to an outside value; the size test above
    // only compares two overloads of Digest with each other.
    EXPECT_EQ(Encoding::hex(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    fnd::Data bytes = patterned(2 * 1024 * 1024 + 5);
    fd = openWith(bytes);
    auto original = Digest::sha256(fd);
    ::close(fd);
    // Offset 1048578 is the third byte of the second slice, so hashing only the first slice would
    // miss this change.
    bytes[1024 * 1024 + 2] ^= 0x01;
    fd = openWith(bytes);
    auto changed = Digest::sha256(fd);
    ::close(fd);
    ASSERT_TRUE(original.ok() && changed.ok());
    EXPECT_NE(*original, *changed);
}

TEST_F(DigestOfDescriptor, ReadsAPipeToItsEnd) {
    // 300 KiB is more than a Linux pipe holds by default (64 KiB), so writing it all before
    // reading would block. That is why the writer has its own thread.
    const fnd::Data bytes = patterned(300 * 1024);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::thread writer([&] {
        size_t at = 0;
        while (at < bytes.size()) {
            // A write may take only part of the bytes, so the loop goes on from the position
            // reached.
            const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
            if (put <= 0) {
                break;
            }
            at += static_cast<size_t>(put);
        }
        ::close(ends[1]);
    });
    // The digest call returns only after the writer has closed its end; until then an empty pipe
    // makes read wait instead of reporting the end.
    auto digest = Digest::sha256(ends[0]);
    // The thread uses bytes and ends by reference, so it has to finish before they go out of
    // scope.
    writer.join();
    ::close(ends[0]);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(*digest, Digest::sha256(bytes));
}

TEST_F(DigestOfDescriptor, AnUnreadableDescriptorIsAnErrorNotADigest) {
    const int folder = ::open(home_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // -1 is not an open descriptor, while a folder opens but refuses to be read. Neither may pass
    // for an empty file, which does have a valid digest.
    for (const int fd : {-1, folder}) {
        auto digest = Digest::sha256(fd);
        ASSERT_FALSE(digest.ok()) << fd;
        EXPECT_FALSE(digest.error().localizedDescription().empty());
    }
    ::close(folder);
}

// Published HMAC-SHA-256 vectors: a short key, a text key, and a key longer than the block, which is hashed first.
TEST(DigestHmac, MatchesPublishedVectors) {
    struct Case {
        fnd::Data key;
        std::string message;
        const char* expected;
    };
    // The keys are 20, 4 and 131 bytes long, against SHA-256's block of 64. None has 32 bytes, so
    // this also shows that other key lengths are used in full.
    const Case cases[] = {
        {fnd::Data(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {fnd::Data{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {fnd::Data(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encoding::hex(Digest::hmacSha256(c.key, fnd::Data(c.message.begin(), c.message.end()))), c.expected)
            << c.message;
    }
}

TEST(DigestHmac, ConstantTimeComparisonIsPlainEqualityOfBytes) {
    const fnd::Data answer = Digest::hmacSha256(fnd::Data(32, 7), fnd::Data{1, 2, 3});
    fnd::Data lastByteWrong = answer;
    // XOR with a non-zero value changes the byte whatever it was, so the copy is sure to differ.
    lastByteWrong.back() ^= 1;
    fnd::Data firstByteWrong = answer;
    firstByteWrong.front() ^= 0x80;
    // All 31 bytes of the prefix agree with the answer, so only the length can tell them apart.
    const fnd::Data prefix(answer.begin(), answer.end() - 1);
    struct Case {
        fnd::Data other;
        bool equal;
    };
    const Case cases[] = {
        {answer, true}, {lastByteWrong, false}, {firstByteWrong, false}, {prefix, false}, {fnd::Data{}, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Digest::equalConstantTime(answer, cases[i].other), cases[i].equal) << i;
        // The swapped order puts the shorter operand on the other side, and the result must stay
        // the same.
        EXPECT_EQ(Digest::equalConstantTime(cases[i].other, answer), cases[i].equal) << i;
    }
    EXPECT_TRUE(Digest::equalConstantTime(fnd::Data{}, fnd::Data{}));
}

} // namespace
} // namespace sec
