/*
 * Checks the log lines for a prepared exception, then a real uncaught one in a process of its own.
 */
#include "app/core/OVExceptionHandler.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(OVExceptionHandlerTest, LogsTheReasonAndTheStack) {
    fnd::LogCapture log;
    OVExceptionHandler::sharedHandler().logException(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_TRUE(log.contains("boom"));
    EXPECT_TRUE(log.contains("stack (0x"));
}

TEST(OVExceptionHandlerDeathTest, AnUncaughtExceptionIsLoggedBeforeTheProgramEnds) {
    // The block runs in a child process, so the installed handler does not stay in this one. The
    // throw is on a new thread because an exception leaving a thread's function calls
    // std::terminate.
    EXPECT_DEATH(
        {
            OVExceptionHandler::sharedHandler().beginHandling();
            std::thread([] { throw std::runtime_error("uncaught here"); }).join();
        },
        "uncaught here");
}

} // namespace
