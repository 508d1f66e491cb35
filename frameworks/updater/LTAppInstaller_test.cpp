/*
 * Tests the installer against a temporary tree and a real archive, with a fake runner in place of
 * the privileged one. The fixture lays out an old product, packs a newer one and records the
 * archive's hash; the tests then compare the program file, the log, the runner's recorded runs and
 * a relaunch counter. Relaunches arrive through the main queue, so a test has to turn the main
 * loop before it judges that counter. A last test checks which service answers are accepted as
 * verification data.
 */
#include "frameworks/updater/LTAppInstaller.h"

#include "frameworks/updater/LTUpdateHandler.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Digest.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/system/testsupport/TestArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Turns the main loop by hand, since nothing else services the main queue in these tests. The
// steady clock ends a broken test after 60 seconds, and the short sleep keeps the wait from
// spinning while background work runs.
bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Used before asserting that no relaunch happened: a handler queued by mistake gets 20 passes to
// run. Without them the counter would be 0 even if a relaunch were still waiting in the queue.
void drainMainQueue() {
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

std::string infoPlist(const std::string& version) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.lumentide.Orvo3D</string><key>CFBundleVersion</key><string>" +
           version + "</string></dict></plist>";
}

// Stands in the installed tree but not in the archive, so finding it after an install proves the
// deployment file was kept.
constexpr const char* kSecret = "deployment-secret-value";

// Members are built in declaration order: tree_ must come first because archive_ and runner_ are
// made from its paths, and installer_ takes runner_.
class LTAppInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.makeFolder("/prefix", 0755);
        tree_.write("/prefix/bin/orvo3d", "old program", 0755);
        tree_.write("/prefix/share/orvo3d/Info.plist", infoPlist("3.0"), 0644);
        tree_.write("/prefix/share/orvo3d/Secrets.plist", kSecret, 0600);
        sys::test::TestArchive archive;
        archive.file("bin/orvo3d", "new program", 0755).file("share/orvo3d/Info.plist", infoPlist("3.1"));
        ASSERT_TRUE(archive.write(archive_).ok());
        // The hash is taken from the finished archive file, so it matches exactly what the
        // installer is given.
        verification_.sha256 = sec::Digest::sha256Hex(*fnd::FileSystem::read(archive_));
        installer_.setRelaunchHandler([this] { ++relaunches_; });
    }

    std::string prefix() const { return tree_.path("/prefix"); }
    std::string program() const { return *fnd::FileSystem::readText(prefix() + "/bin/orvo3d"); }

    sys::test::FixtureTree tree_{"orvo-installer"};
    std::string archive_ = tree_.path("/update.tar.gz");
    std::shared_ptr<sys::test::FakePrivilegedRunner> runner_ =
        std::make_shared<sys::test::FakePrivilegedRunner>(tree_.root());
    LTAppInstaller installer_{runner_};
    LTUpdateVerification verification_;
    int relaunches_ = 0;
};

// Follows one good install through to the relaunch: files swapped, deployment file kept, relaunch
// delivered later, secret absent from the log.
TEST_F(LTAppInstallerTest, AVerifiedBuildIsInstalledThenRelaunchedWithoutASecretInTheLog) {
    fnd::LogCapture log;
    LTAppInstaller::Outcome outcome = installer_.installAndRelaunchAppFromPath(archive_, prefix(), verification_);
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_EQ(program(), "new program");
    EXPECT_EQ(*fnd::FileSystem::readText(prefix() + "/share/orvo3d/Secrets.plist"), kSecret);
    // The fixture sets no signature, so the expected arguments are just the operation, the archive
    // and its hash.
    EXPECT_EQ(runner_->runs().back(), (std::vector<std::string>{"install-update", archive_, verification_.sha256}));
    EXPECT_EQ(relaunches_, 0) << "the relaunch comes through the main queue";
    ASSERT_TRUE(pumpUntil([&] { return relaunches_ == 1; }));
    // LTAuthenticatedInstall writes this line, with 1 for success and 0 for any other outcome.
    EXPECT_TRUE(log.contains("movePathWithAuthentication Result: 1"));
    EXPECT_FALSE(log.contains(kSecret));
}

TEST_F(LTAppInstallerTest, AWrongHashOrADismissedPromptChangesNothingAndNeverRelaunches) {
    struct Case {
        const char* label;
        bool dismissed;
        std::string sha256;
    };
    std::string wrong = verification_.sha256;
    // Changes one digit to another valid hex digit, so the hash keeps its length and form and can
    // fail only by not matching the archive.
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    const Case cases[] = {
        {"wrong hash", false, wrong},
        {"dismissed", true, verification_.sha256},
    };
    for (const Case& c : cases) {
        runner_->setDismissed(c.dismissed);
        // The fixture's installer is reused for both cases, which works because neither may change
        // the tree: the second case still expects the old program.
        LTAppInstaller::Outcome outcome = installer_.installAndRelaunchAppFromPath(archive_, prefix(), {c.sha256, {}});
        EXPECT_FALSE(outcome.succeeded()) << c.label;
        // Separates the two failures: only the dismissed prompt may report itself as dismissed,
        // while a wrong hash is an ordinary failure.
        EXPECT_EQ(outcome.dismissed(), c.dismissed) << c.label << ": " << outcome.message;
        EXPECT_EQ(program(), "old program") << c.label;
    }
    drainMainQueue();
    EXPECT_EQ(relaunches_, 0);
}

// The same install through LTUpdateHandler, with the relaunch flag set, to check the order of
// completion and relaunch.
TEST_F(LTAppInstallerTest, TheHandlerInstallsInTheBackgroundAndAnswersOnTheMainQueue) {
    auto handler = LTUpdateHandler::make(*fnd::Url::parse("https://updates.invalid/check"), nullptr);
    handler->setPrivilegedRunner(runner_);
    handler->setRelaunchHandler([this] { ++relaunches_; });
    std::optional<LTAppInstaller::Outcome> outcome;
    // Starts at -1 so that a completion that never ran cannot pass for one that saw 0 relaunches.
    int relaunchesAtCompletion = -1;
    handler->installAppInBackground(archive_, prefix(), verification_, true, [&](const LTAppInstaller::Outcome& o) {
        outcome = o;
        relaunchesAtCompletion = relaunches_;
    });
    // Waiting for the relaunch covers the completion too, as it is expected first; the next
    // assertion catches a relaunch without one.
    ASSERT_TRUE(pumpUntil([&] { return relaunches_ == 1; }));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded()) << outcome->message;
    EXPECT_EQ(relaunchesAtCompletion, 0) << "the owner hears of the install before the relaunch";
    EXPECT_EQ(program(), "new program");
}

TEST_F(LTAppInstallerTest, DiskImagesAreNotUsedAndNothingIsQuarantined) {
    fnd::LogCapture log;
    EXPECT_FALSE(installer_.installAppFromDMGPath(archive_, prefix()));
    EXPECT_FALSE(installer_.installAndRelaunchAppFromDMGPath(archive_, prefix()));
    EXPECT_FALSE(installer_.prepareDMG(archive_, "Orvo3D.app"));
    EXPECT_TRUE(log.contains("disk images"));
    // No recorded run means the refusals came before any privileged operation was tried.
    EXPECT_TRUE(runner_->runs().empty());
    EXPECT_TRUE(installer_.releaseItemFromQuarantineAtRootURL(fnd::Url::fileURLWithPath(archive_)));
    drainMainQueue();
    EXPECT_EQ(relaunches_, 0);
}

// Each rejected row breaks one rule. The "not hex" row has 63 valid digits and a "g", so its
// length of 64 is right and only the character is wrong; the "short" row has valid digits but one
// too few.
TEST(LTUpdateVerificationTest, TheAnswerMustCarryAHashAndMayCarryASignature) {
    const std::string hash(64, 'a');
    struct Case {
        const char* label;
        fnd::Dictionary answer;
        bool accepted;
    };
    const Case cases[] = {
        {"no hash", {}, false},
        {"short", {{"DownloadSHA256", fnd::Value(std::string(63, 'a'))}}, false},
        {"not hex", {{"DownloadSHA256", fnd::Value(std::string(63, 'a') + "g")}}, false},
        {"a number", {{"DownloadSHA256", fnd::Value(12)}}, false},
        {"signature not text", {{"DownloadSHA256", fnd::Value(hash)}, {"DownloadSignature", fnd::Value(1)}}, false},
        {"hash", {{"DownloadSHA256", fnd::Value(hash)}}, true},
        {"hash and signature", {{"DownloadSHA256", fnd::Value(hash)}, {"DownloadSignature", fnd::Value("c2ln")}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTUpdateVerification::fromAnswer(c.answer).has_value(), c.accepted) << c.label;
    }
    // Index 6 is the last row, the one with both fields. Rows added before it would shift this
    // index.
    EXPECT_EQ(LTUpdateVerification::fromAnswer(cases[6].answer)->signature, "c2ln");
}

} // namespace
