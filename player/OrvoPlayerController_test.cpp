/*
 * Checks how a player controller delivers its reports over IPC, once with an owner present and
 * once without. The owner runs on a second thread with its own run loop and stores each status
 * under a mutex, while the test thread turns the main loop that lets the controller's reports out.
 * Both tests keep their names in a folder of a temporary home, where the two sides look each other
 * up.
 */
#include "player/OrvoPlayerController.h"

#include "engine/chain/OrvoPlayerStatus.h"
#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ipc/Server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Owner = OrvoPlayerOwnerProtocol;

// An owner served on a thread of its own, so that the controller on the main thread can reach it synchronously.
class ThreadedOwner {
public:
    explicit ThreadedOwner(const std::string& folder) {
        // The thread is started in the body, not in the initializer list: thread_ is declared
        // first, so starting it there would let it touch ready_, loop_ and mutex_ before they are
        // constructed.
        thread_ = std::thread([this, folder] {
            fnd::RunLoop& loop = fnd::RunLoop::current();
            auto server = ipc::Server::start(folder, "owner", {}, loop);
            if (server) {
                server.value()->setHandler(Owner::kPlayerStatusDidChange, {ipc::Connection::ArgumentType::Integer},
                                           [this](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                                               std::lock_guard lock(mutex_);
                                               statuses_.push_back(arguments[0].intValue());
                                               return fnd::Value();
                                           });
            }
            // Stored before ready_, so that once the constructor returns the destructor finds a
            // loop to stop.
            loop_ = &loop;
            ready_ = true;
            if (server) {
                loop.run();
            }
        });
        while (!ready_) {
            std::this_thread::yield();
        }
    }
    ~ThreadedOwner() {
        // Stopped first, since join() waits for the thread to leave run().
        loop_.load()->stop();
        thread_.join();
    }

    std::vector<int64_t> statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<fnd::RunLoop*> loop_{nullptr};
    mutable std::mutex mutex_;
    std::vector<int64_t> statuses_;
};

TEST(OrvoPlayerController, ReportsFromEngineThreadsLeaveFromTheMainQueueInTheirOrder) {
    fnd::test::TemporaryHome home;
    const std::string folder = home.file("names");
    ThreadedOwner owner(folder);

    OrvoPlayerController::Options options;
    options.folder = folder;
    options.playerName = "player";
    options.ownerName = "owner";
    auto controller = std::make_shared<OrvoPlayerController>(options);
    controller->start();
    ASSERT_TRUE(controller->isServing());
    ASSERT_TRUE(controller->hasOwner());

    for (const int64_t status : {kOrvoPlayerStatusPlaying, kOrvoPlayerStatusPaused, kOrvoPlayerStatusCompleted}) {
        // Each thread is joined before the next starts, which fixes the order of the calls
        // although they come from different threads.
        std::thread engine([&] { controller->playerStatusDidChange(status, std::nullopt); });
        engine.join();
    }
    EXPECT_TRUE(owner.statuses().empty()) << "nothing leaves from the engine's threads";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends at three reports or after 30 seconds, so a lost report fails the comparison below
    // instead of hanging the test.
    while (owner.statuses().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Literal numbers, so a changed status constant fails here too.
    EXPECT_EQ(owner.statuses(), (std::vector<int64_t>{4, 5, 6}));
}

TEST(OrvoPlayerController, WithoutAnOwnerItServesAndDropsItsReports) {
    fnd::test::TemporaryHome home;
    OrvoPlayerController::Options options;
    options.folder = home.file("names");
    options.playerName = "player";
    options.ownerName = "owner";
    auto controller = std::make_shared<OrvoPlayerController>(options);
    controller->start();
    EXPECT_TRUE(controller->isServing());
    EXPECT_FALSE(controller->hasOwner());
    EXPECT_EQ(controller->playerType(), OrvoPlayerController::kFilePlayerType);
    // Nobody receives this report; the test needs the call and the following turn of the main loop
    // to return normally.
    controller->playerStatusDidChange(kOrvoPlayerStatusPlaying, std::nullopt);
    fnd::RunLoop::main().runOnce();

    // A second player under the same name is refused, logged and goes on without serving.
    auto second = std::make_shared<OrvoPlayerController>(options);
    second->start();
    EXPECT_FALSE(second->isServing());
}

} // namespace
