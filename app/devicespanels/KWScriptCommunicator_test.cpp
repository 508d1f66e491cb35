/*
 * Runs the communicator against a fake runner and a temporary home folder and checks what reached
 * the helper and which error was kept. Communicators made by the fixture share one runner, whose
 * list of runs grows through a test, while each has its own error state. The tests cover accepted
 * and refused names, a dismissed and a failing operation, and calls that stop before the table of
 * operations is consulted.
 */
#include "app/devicespanels/KWScriptCommunicator.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class KWScriptCommunicatorTest : public ::testing::Test {
protected:
    // The program must be a regular file with the execute bit, or the communicator would stop at
    // its first checks and nothing would get as far as the runner.
    void SetUp() override {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(program(), "#!/bin/sh\n", 0755).ok());
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.file("root/driver/OrvoAudio.driver")).ok());
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.file("root/plugins")).ok());
    }

    std::string program() const { return home_.file("orvo3d-privileged"); }

    // The helper is new each time but wraps the shared runner, so runs from different
    // communicators end up in one list.
    KWScriptCommunicator communicator(const std::string& handler) {
        KWScriptCommunicator made(program(), handler);
        made.setHelper(std::make_shared<sys::PrivilegedHelper>(runner_));
        return made;
    }

    // Declared before the runner because members are initialised in this order and the runner's
    // root is taken from this folder.
    fnd::test::TemporaryHome home_;
    std::shared_ptr<sys::test::FakePrivilegedRunner> runner_ =
        std::make_shared<sys::test::FakePrivilegedRunner>(home_.file("root"));
};

TEST_F(KWScriptCommunicatorTest, OnlyTheRemovalOperationsWithoutArgumentsReachTheHelper) {
    struct Row {
        const char* handler;
        std::optional<fnd::Array> arguments;
        // The helper's argument vector, or nothing when the call is refused before it runs.
        std::optional<std::vector<std::string>> ran;
    };
    // The mixed-case rows must arrive lower-cased, and a missing list counts the same as an empty
    // one. "install-driver" is refused for its name before its arguments are looked at;
    // "remove-product" is a known name and is refused for its argument alone.
    const std::vector<Row> rows{
        {"remove-driver", std::nullopt, std::vector<std::string>{"remove-driver"}},
        {"Remove-Driver", fnd::Array{}, std::vector<std::string>{"remove-driver"}},
        {"REMOVE-PLUGINS", std::nullopt, std::vector<std::string>{"remove-plugins"}},
        {"install-driver", fnd::Array{fnd::Value("/tmp/OrvoAudio.driver"), fnd::Value("stereo")}, std::nullopt},
        {"doUninstall", fnd::Array{fnd::Value("sudo rm -rf \"/\"")}, std::nullopt},
        {"remove-product", fnd::Array{fnd::Value("/")}, std::nullopt},
        {"restart-audio-host", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.handler);
        // The runner is shared by all rows, so each row is judged by how far the count grows, not
        // by the total.
        const size_t before = runner_->runs().size();
        KWScriptCommunicator call = communicator(row.handler);
        const std::optional<fnd::Value> result = call.callScriptwithArguments(row.arguments);
        if (row.ran) {
            // Has to hold before back() is called, which needs a list that is not empty.
            ASSERT_EQ(runner_->runs().size(), before + 1);
            EXPECT_EQ(runner_->runs().back(), *row.ran);
            EXPECT_TRUE(result.has_value());
            EXPECT_FALSE(call.errorInfo().has_value());
        } else {
            EXPECT_EQ(runner_->runs().size(), before) << "refused before anything ran";
            EXPECT_FALSE(result.has_value());
            ASSERT_TRUE(call.errorInfo().has_value());
            EXPECT_EQ(call.errorInfo()->at(KWScriptCommunicator::kErrorNumberKey).intValue(),
                      KWScriptCommunicator::kRefusedErrorNumber);
        }
    }
}

TEST_F(KWScriptCommunicatorTest, TheErrorKeepsTheNumberAndTheHelpersMessage) {
    runner_->setDismissed(true);
    KWScriptCommunicator dismissed = communicator("remove-driver");
    EXPECT_FALSE(dismissed.callScriptwithArguments().has_value());
    ASSERT_TRUE(dismissed.errorInfo().has_value());
    // Written as a number and not through the constant, so that a changed constant fails here.
    EXPECT_EQ(dismissed.errorInfo()->at(KWScriptCommunicator::kErrorNumberKey).intValue(), -128);

    runner_->setDismissed(false);
    // The installed copy is a plain file where a bundle folder belongs: the helper fails and says at which step.
    ASSERT_TRUE(fnd::FileSystem::remove(home_.file("root/driver")).ok());
    // The folder has to be removed first, because the file takes over its path.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home_.file("root/driver"), "not a folder").ok());
    KWScriptCommunicator failed = communicator("remove-driver");
    EXPECT_FALSE(failed.callScriptwithArguments().has_value());
    ASSERT_TRUE(failed.errorInfo().has_value());
    const int64_t number = failed.errorInfo()->at(KWScriptCommunicator::kErrorNumberKey).intValue();
    EXPECT_NE(number, 0);
    EXPECT_NE(number, -128);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the operation's name.
    EXPECT_EQ(failed.errorInfo()->at(KWScriptCommunicator::kErrorMessageKey).stringValue().rfind("remove-driver", 0),
              0u);

    // A later call that succeeds clears the error.
    ASSERT_TRUE(fnd::FileSystem::remove(home_.file("root/driver")).ok());
    // The driver folder is back but holds no driver, and the removal is still expected to succeed.
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.file("root/driver")).ok());
    // Uses the communicator that has just failed; a new one would have no error to clear.
    EXPECT_TRUE(failed.callScriptwithArguments().has_value());
    EXPECT_FALSE(failed.errorInfo().has_value());
}

// A refused name first plants an error, so that the rows can show it surviving, not merely that no
// error was set.
TEST_F(KWScriptCommunicatorTest, WithoutAProgramAndAnOperationNothingRunsAndTheLastErrorStays) {
    KWScriptCommunicator call = communicator("no-such-operation");
    EXPECT_FALSE(call.callScriptwithArguments().has_value());
    ASSERT_TRUE(call.errorInfo().has_value());
    // A copy, because errorInfo() returns a reference to the member that the later calls could
    // change.
    const fnd::Dictionary earlier = *call.errorInfo();

    struct Row {
        const char* name;
        std::string path;
        std::string handler;
        bool valid;
    };
    // The last two rows are valid although nothing can run: validity asks only that both strings
    // are filled, and the file itself is examined later, in the call.
    const std::vector<Row> rows{
        {"no program", "", "remove-driver", false},
        {"no operation", program(), "", false},
        {"program missing", home_.file("missing"), "remove-driver", true},
        {"program not executable", home_.file("plain"), "remove-driver", true},
    };
    // Exists and is a regular file, but mode 0644 lacks the execute bit.
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home_.file("plain"), "x", 0644).ok());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        call.setScriptPathAndMessageName(row.path, row.handler);
        EXPECT_EQ(call.isInValidState(), row.valid);
        EXPECT_FALSE(call.callScriptwithArguments().has_value());
        EXPECT_EQ(call.errorInfo(), std::optional<fnd::Dictionary>(earlier));
    }
    // Holds for the whole test, as the call that planted the error was refused before the helper
    // too.
    EXPECT_TRUE(runner_->runs().empty());
}

} // namespace
