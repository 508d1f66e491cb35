/*
 * Exercises the library set against real system libraries: libc and libm, which the process can
 * open, and zlib for the case where nothing has mapped it yet. Names with "no-such-sum" play the
 * missing library or function. The first test covers openLibraries() alone, the next ones the
 * load, its single run, its failures and its log entry, and the last two the use during exit and
 * the moment a library gets mapped.
 */
#include "platform/foundation/SharedLibrary.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace fnd {
namespace {

constexpr const char* kPrefix = "sums unavailable: ";

// One row of the table for openLibraries(): the input sets and what has to be in the handles, the
// opened names and the failure text afterwards.
struct OpenCase {
    const char* what;
    std::vector<std::vector<std::string>> libraries;
    size_t handles;                  // opened before it stopped
    std::vector<std::string> opened; // the sonames that opened
    std::vector<std::string> named;  // in the failure; none: it succeeds
};

TEST(SharedLibraryTest, OpensEachLibraryFromItsFirstSonameThatOpens) {
    // In the row that stops at a missing library, libc has opened already, so one handle and one
    // name remain, and libm after the gap is never tried. In the last row the second library has
    // an empty soname list, which fails with its own text since there is no loader message to
    // quote.
    const OpenCase cases[] = {
        {"every one opens", {{"libc.so.6"}, {"libm.so.6"}}, 2, {"libc.so.6", "libm.so.6"}, {}},
        {"a later soname stands in", {{"liborvo-no-such-sum.so.2", "libm.so.6"}}, 1, {"libm.so.6"}, {}},
        {"the preferred soname wins", {{"libm.so.6", "libc.so.6"}}, 1, {"libm.so.6"}, {}},
        {"stops at a missing library",
         {{"libc.so.6"}, {"liborvo-no-such-sum.so.1"}, {"libm.so.6"}},
         1,
         {"libc.so.6"},
         {"liborvo-no-such-sum.so.1"}},
        {"names every soname it tried",
         {{"liborvo-no-such-sum.so.2", "liborvo-no-such-sum.so.1"}},
         0,
         {},
         {"liborvo-no-such-sum.so.2", "liborvo-no-such-sum.so.1"}},
        {"a library without a name", {{"libc.so.6"}, {}}, 1, {"libc.so.6"}, {"no name"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<void*> handles;
        std::vector<std::string> opened;
        const std::string failure = SharedLibrary::openLibraries(kPrefix, c.libraries, handles, &opened);
        EXPECT_EQ(handles.size(), c.handles);
        EXPECT_EQ(opened, c.opened);
        if (c.named.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            // rfind with position 0 can match only at the start, so this checks that the failure
            // begins with the prefix.
            EXPECT_EQ(failure.rfind(kPrefix, 0), 0u) << failure;
        }
        for (const std::string& name : c.named) {
            EXPECT_NE(failure.find(name), std::string::npos) << failure;
        }
    }
}

TEST(SharedLibraryTest, ResolvesEverySymbolOnceAndPreparesBeforeAnyCallerSeesThem) {
    std::atomic<int> prepared{0};
    void* preparedCos = nullptr;
    // The places in the symbol list and in the library list differ here: cos is symbol 0 but lives
    // in library 1, strlen is symbol 1 in library 0. A mix-up of the two indexes would fail the
    // lookups below.
    SharedLibrary library("test", kPrefix, {{"libc.so.6"}, {"libm.so.6"}}, {{1, "cos"}, {0, "strlen"}},
                          [&](const std::vector<void*>& addresses) {
                              ++prepared;
                              preparedCos = addresses.at(0);
                          });
    // Every caller, whichever comes first, waits for the one load and sees the prepared set.
    std::vector<std::thread> callers;
    std::atomic<int> sawUnprepared{0};
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            // available() returns only after the guarded load has ended, the prepare callback
            // included, so the counter must already be 1 for each of the eight threads.
            if (!library.available() || prepared.load() != 1) {
                ++sawUnprepared;
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(sawUnprepared.load(), 0);
    EXPECT_EQ(prepared.load(), 1);

    auto cosine = reinterpret_cast<double (*)(double)>(library.symbol(0));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    // The callback got the same address that symbol() answers later, read here after the threads
    // were joined.
    EXPECT_EQ(library.symbol(0), preparedCos);
    auto length = reinterpret_cast<size_t (*)(const char*)>(library.symbol(1));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("orvo"), 4u);
    EXPECT_EQ(library.symbol(2), nullptr) << "no such place";
}

TEST(SharedLibraryTest, AMissingSymbolLeavesTheWholeSetUnavailableAndIsLoggedOnce) {
    LogCapture log;
    bool prepared = false;
    SharedLibrary library("sums", kPrefix, {{"libm.so.6"}}, {{0, "cos"}, {0, "orvo_no_such_sum"}},
                          [&](const std::vector<void*>&) { prepared = true; });
    // The text is put together from the prefix, the soname that opened and the name that was not
    // found.
    EXPECT_EQ(library.load(), std::string(kPrefix) + "libm.so.6 has no orvo_no_such_sum");
    EXPECT_FALSE(library.available());
    EXPECT_EQ(library.symbol(0), nullptr) << "a set resolves whole or not at all";
    EXPECT_FALSE(prepared);
    // load(), available() and symbol() have each asked for the set by now, yet the failure was
    // logged by the first of them alone.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Error);
    EXPECT_EQ(log.entries()[0].component, "sums");
    EXPECT_EQ(log.entries()[0].message, library.load());
}

// cos lives in libm, which does open, but resolve() returns before any dlsym call when one library
// of the set is missing.
TEST(SharedLibraryTest, AMissingLibraryLeavesTheSetUnavailable) {
    LogCapture log;
    SharedLibrary library("sums", kPrefix, {{"libm.so.6"}, {"liborvo-no-such-sum.so.1"}}, {{0, "cos"}});
    EXPECT_FALSE(library.available());
    EXPECT_NE(library.load().find("liborvo-no-such-sum.so.1"), std::string::npos) << library.load();
    EXPECT_EQ(library.symbol(0), nullptr);
    EXPECT_TRUE(log.contains("liborvo-no-such-sum.so.1"));
}

// A worker thread may make the first call while the program exits, after function-local statics are gone.
TEST(SharedLibraryTest, ASetForTheProcessStillLoadsWhileTheProgramExits) {
    // The statement runs in a child process. std::exit(2) starts the handler, which ends the
    // process through _Exit with 0 if cos still works, so status 2 would mean that the handler
    // never decided the outcome.
    EXPECT_EXIT(
        {
            static SharedLibrary& library = SharedLibrary::forProcess("test", kPrefix, {{"libm.so.6"}}, {{0, "cos"}});
            std::atexit([] {
                auto cosine = reinterpret_cast<double (*)(double)>(library.symbol(0));
                std::_Exit(cosine && cosine(0.0) == 1.0 ? 0 : 1);
            });
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

// The test program does not link zlib (the check below would say nothing if it did): the set maps it on its load.
TEST(SharedLibraryTest, ALibraryIsLoadedOnlyFromTheSetsLoad) {
    // The name is a prefix: "libc.so" finds the loaded "libc.so.6".
    EXPECT_TRUE(SharedLibrary::isLoaded("libc.so"));
    EXPECT_FALSE(SharedLibrary::isLoaded("liborvo-no-such-sum"));
    EXPECT_FALSE(SharedLibrary::isLoaded(""));

    ASSERT_FALSE(SharedLibrary::isLoaded("libz.so"));
    SharedLibrary library("test", kPrefix, {{"libz.so.1"}}, {{0, "zlibVersion"}});
    EXPECT_FALSE(SharedLibrary::isLoaded("libz.so")) << "made, not yet used";
    ASSERT_EQ(library.load(), "");
    EXPECT_TRUE(SharedLibrary::isLoaded("libz.so"));
    const std::string path = SharedLibrary::loadedPath("libz.so");
    EXPECT_TRUE(path.starts_with("/") && path.find("/libz.so") != std::string::npos) << path;
}

} // namespace
} // namespace fnd
