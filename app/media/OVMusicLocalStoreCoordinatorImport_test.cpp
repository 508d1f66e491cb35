#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaImportChild.h"
#include "app/media/testsupport/MediaStoreContents.h"
#include "app/media/testsupport/MediaStoreTestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using media::test::MediaImportChild;
using media::test::MediaStoreContents;
using media::test::MediaStoreTestHome;
using Model = OVMusicStoreModel;

// Batches reported before the child is killed; the kill then lands while later batches are being written.
constexpr int kBatchesBeforeKill = 5;

// The importing process, started by AChildKilledMidImportLeavesOnlyWholeBatches; it does nothing on its own.
TEST(MediaImportChildProcess, DISABLED_ImportsInBatches) {
    const char* storePath = std::getenv(MediaImportChild::kStorePathVariable);
    ASSERT_NE(storePath, nullptr);
    std::_Exit(MediaImportChild::run(storePath));
}

// A writer of the many-writers test, started by ThreeProcessesAddingSharedSongsLoseNoneAndStoreNoneTwice.
TEST(MediaImportChildProcess, DISABLED_AddsSharedSongs) {
    const char* storePath = std::getenv(MediaImportChild::kStorePathVariable);
    const char* writer = std::getenv(MediaImportChild::kWriterVariable);
    ASSERT_NE(storePath, nullptr);
    ASSERT_NE(writer, nullptr);
    std::_Exit(MediaImportChild::runWriter(storePath, std::atoi(writer)));
}

class ImportingChild {
public:
    explicit ImportingChild(const std::string& storePath,
                            const std::string& test = "MediaImportChildProcess.DISABLED_ImportsInBatches",
                            std::vector<std::string> environment = {}) {
        int fds[2] = {-1, -1};
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        progress_ = fds[0];
        int go[2] = {-1, -1};
        if (pipe2(go, O_CLOEXEC) != 0) {
            close(fds[1]);
            return;
        }
        go_ = go[1];
        for (char** entry = environ; *entry; ++entry) {
            environment.emplace_back(*entry);
        }
        environment.push_back(std::string(MediaImportChild::kStorePathVariable) + "=" + storePath);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=" + test;
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], MediaImportChild::kProgressDescriptor);
        posix_spawn_file_actions_adddup2(&actions, go[0], MediaImportChild::kGoDescriptor);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        close(go[0]);
    }

    ~ImportingChild() {
        kill();
        if (progress_ >= 0) {
            close(progress_);
        }
        if (go_ >= 0) {
            close(go_);
        }
    }

    bool started() const { return pid_ > 0; }

    // Blocks until the child reports `count` finished batches; false when it ended first.
    bool waitForBatches(int count) {
        std::string pending;
        char buffer[64];
        while (reported_ < count) {
            const ssize_t got = read(progress_, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                reported_ = std::max(reported_, std::atoi(pending.substr(0, end).c_str()) + 1);
            }
        }
        return true;
    }

    // The child's exit code once it ended on its own; -1 when it was killed or never started.
    int wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    int reported() const { return reported_; }

    // Lets a child that waits for it start its next step.
    bool go() { return go_ >= 0 && write(go_, "g", 1) == 1; }

private:
    pid_t pid_ = -1;
    int progress_ = -1;
    int go_ = -1;
    int reported_ = 0;
};

TEST(TwoProcessImport, AChildKilledMidImportLeavesOnlyWholeBatchesAndLinkedPlays) {
    MediaStoreTestHome home;
    ImportingChild child(home.storePath());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForBatches(kBatchesBeforeKill));
    child.kill();

    MediaStoreContents store(home.coordinator());
    std::map<int, int> songsPerBatch;
    std::set<std::string> distinct;
    const std::vector<std::string> identifiers = store.identifiers(Model::kMediaEntity);
    for (const std::string& identifier : identifiers) {
        ++songsPerBatch[MediaImportChild::batchOf(identifier)];
        distinct.insert(identifier);
    }
    EXPECT_EQ(distinct.size(), identifiers.size()) << "an identifier was stored twice";
    ASSERT_GE(static_cast<int>(songsPerBatch.size()), kBatchesBeforeKill);
    int expected = 0;
    for (const auto& [batch, songs] : songsPerBatch) {
        EXPECT_EQ(batch, expected++) << "batches are written in order, each whole";
        EXPECT_EQ(songs, MediaImportChild::kBatchSize) << "batch " << batch;
    }
    // Each batch's play was counted before the next batch was written, and its record came with its link.
    for (int batch = 0; batch + 1 < static_cast<int>(songsPerBatch.size()); ++batch) {
        EXPECT_EQ(store.linkedPlayCount(MediaImportChild::identifierOf(batch, 0)), 1) << "batch " << batch;
    }
    for (const std::string& record : store.identifiers(Model::kPlayDateEntity)) {
        EXPECT_TRUE(store.linkedPlayCount(record)) << record << " is counted but linked from no song";
    }
    EXPECT_TRUE(home.presentedErrors().empty());
    RecordProperty("BatchesOnFile", static_cast<int>(songsPerBatch.size()));
}

// Real processes, each with its own store connection, as three copies of the program would be: another process's
// save lands between one writer's lookup and its save, which threads sharing one coordinator never see.
TEST(ManyWriters, ThreeProcessesAddingSharedSongsLoseNoneAndStoreNoneTwice) {
    constexpr int kWriters = 3;
    MediaStoreTestHome home;
    std::vector<std::unique_ptr<ImportingChild>> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.push_back(std::make_unique<ImportingChild>(
            home.storePath(), "MediaImportChildProcess.DISABLED_AddsSharedSongs",
            std::vector<std::string>{std::string(MediaImportChild::kWriterVariable) + "=" + std::to_string(writer)}));
        ASSERT_TRUE(writers.back()->started());
    }
    // In step: every writer looks its batch up at about the same moment, so the shared songs clash on saving.
    for (int batch = 0; batch < MediaImportChild::kWriterBatches; ++batch) {
        for (auto& writer : writers) {
            ASSERT_TRUE(writer->go());
        }
        for (auto& writer : writers) {
            ASSERT_TRUE(writer->waitForBatches(batch + 1)) << "a writer ended before batch " << batch;
        }
    }
    for (int writer = 0; writer < kWriters; ++writer) {
        EXPECT_EQ(writers[static_cast<size_t>(writer)]->wait(), 0) << "writer " << writer << " had an add fail";
    }

    std::set<std::string> expected;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int batch = 0; batch < MediaImportChild::kWriterBatches; ++batch) {
            for (const std::string& identifier : MediaImportChild::writerBatch(writer, batch)) {
                expected.insert(identifier);
            }
        }
    }
    // Opening checks the file's integrity; a damaged one would be presented as an error.
    MediaStoreContents store(home.coordinator());
    const std::vector<std::string> stored = store.identifiers(Model::kMediaEntity);
    const std::set<std::string> distinct(stored.begin(), stored.end());
    EXPECT_EQ(stored.size(), distinct.size()) << "an identifier was stored twice";
    EXPECT_EQ(distinct, expected);
    EXPECT_EQ(store.count(Model::kCollectionEntity, OVMusicLocalStoreCoordinator::kRootPlaylist), 1u);
    EXPECT_TRUE(home.presentedErrors().empty());
}

} // namespace
