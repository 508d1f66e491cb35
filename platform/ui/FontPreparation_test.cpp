#include "platform/ui/SdlWindowServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ui {
namespace {

// The window server starts getting the fonts ready in the background, and a program may end at any moment while that
// runs (a test that opened a window and finished, a start-up that gives up at once). Its statics then end while the
// preparation may still read them: the sanitizer build reports the read of a destroyed one, the ordinary build may
// crash at exit. Each child ends at another point of the preparation, while it reads the bundle and further on. No
// display is needed: the fonts get ready before the video start-up, which fails here.
TEST(FontPreparationDeathTest, AProgramEndingWhileTheFontsGetReadyEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int pauseMs : {20, 100}) {
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "none", 1);
                SdlWindowServer::create();
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "ending " << pauseMs << " ms into the preparation";
    }
}

} // namespace
} // namespace ui
