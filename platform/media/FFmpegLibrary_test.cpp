/*
 * Checks that FFmpeg stays unmapped until a decode needs it, that a library that cannot be opened
 * yields a readable reason, and that a full load succeeds. The first check runs a separate probe
 * program, because a test process that had already loaded FFmpeg could no longer show an unmapped
 * start.
 */
#include "platform/media/FFmpegLibrary.h"

#include "platform/foundation/Process.h"
#include "platform/media/testsupport/TemporaryMediaFolder.h"

#include <gtest/gtest.h>

namespace media {
namespace {

using test::TemporaryMediaFolder;
using test::ToneRecipe;

// The probe links the library without FFmpeg, as the player does: nothing it does at start maps FFmpeg, and the
// first decode opens it and decodes through it.
TEST(FFmpegLibraryTest, FFmpegIsMappedOnlyFromTheFirstDecode) {
    TemporaryMediaFolder folder;
    ToneRecipe recipe;
    recipe.container = "flac";
    const std::string path = folder.tone("tone.flac", recipe);

    fnd::Process::Options options;
    options.arguments = {ORVO_MEDIA_LAZYLOAD_PROBE, path};
    options.timeout = 60.0;
    auto result = fnd::Process::run(options);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->succeeded()) << result->standardError;
    EXPECT_EQ(result->standardOutput, "mapped-at-start 0\n"
                                      "open 0 frames 1024\n"
                                      "mapped-after-decode 1\n");
}

TEST(FFmpegLibraryTest, AMissingLibrarySaysDecodingIsUnavailable) {
    std::vector<void*> handles;
    const std::string failure =
        FFmpegLibrary::openLibraries({"libc.so.6", "liborvo-no-such-decoder.so.1", "libm.so.6"}, handles);
    // A reverse search limited to position 0 can match only at the start, so this tests for a
    // prefix.
    EXPECT_EQ(failure.rfind("media decoding unavailable: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("liborvo-no-such-decoder.so.1"), std::string::npos) << failure;
    EXPECT_EQ(handles.size(), 1u) << "it stops at the first library it cannot open";

    // The vector goes in still holding one handle; a count of 1 rather than 2 afterwards shows
    // that a call does not append to the old list.
    EXPECT_EQ(FFmpegLibrary::openLibraries({"libc.so.6"}, handles), "");
    EXPECT_EQ(handles.size(), 1u);
}

TEST(FFmpegLibraryTest, LoadingResolvesEveryForwardedFunction) {
    ASSERT_EQ(FFmpegLibrary::load(), "");
    EXPECT_TRUE(FFmpegLibrary::available());
    EXPECT_NE(FFmpegLibrary::function(0), nullptr);
}

} // namespace
} // namespace media
