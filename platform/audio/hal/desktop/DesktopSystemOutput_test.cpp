/*
 * Two objects on one folder stand in for two processes: one writes, and the other's listener must
 * hear it through the file. The listener runs on a serial queue and collects values under a mutex,
 * while the test thread waits on a condition variable for the expected number.
 */
#include "platform/audio/hal/desktop/DesktopSystemOutput.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace hal {
namespace {

// What one process's listener heard, in order.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> values;

    DesktopSystemOutput::Listener listener() {
        return [this](const std::string& uid) {
            std::lock_guard lock(mutex);
            values.push_back(uid);
            changed.notify_all();
        };
    }
    // Waits for at least `count` values, so a surplus one is left for the final comparison to
    // catch.
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return values.size() >= count; });
    }
};

TEST(DesktopSystemOutput, AChoiceMadeByOneReachesTheOthersListenerOncePerNewValue) {
    fnd::test::TemporaryHome home;
    const std::string folder = home.path() + "/program";
    DesktopSystemOutput writer(folder);
    DesktopSystemOutput reader(folder);
    EXPECT_EQ(reader.uid(), "");
    const auto queue = fnd::DispatchQueue::serial("test.system-output");
    Heard heard;
    reader.setListener(queue, heard.listener());

    ASSERT_TRUE(writer.setUID("ci_other"));
    // Waiting here keeps the first value from being merged with the later writes, which the
    // watcher may read as one.
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(reader.uid(), "ci_other");
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/" + DesktopSystemOutput::kFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same value again is no change; emptying it (follow the default) is.
    ASSERT_TRUE(writer.setUID("ci_other"));
    ASSERT_TRUE(writer.setUID(""));
    ASSERT_TRUE(heard.waitFor(2));
    // On a serial queue this returns after the deliveries queued before it. It runs before the
    // mutex is taken, since the listener needs that mutex too.
    queue->sync([] {});
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.values, (std::vector<std::string>{"ci_other", ""}));
}

} // namespace
} // namespace hal
