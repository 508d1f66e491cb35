// The built program and its account server: at start it asks once for its API token; a second start with the
// product's invalid-token link hands the link to the running program, which asks once more.

#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/mainwindow/testsupport/BuiltProgram.h"
#include "platform/foundation/testsupport/BuiltProgramsOfHome.h"

#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using accounts::test::AccountServerWorld;
using mainwindowtest::builtProgram;

// Bound for a start, a forwarded link and a quit on a loaded machine.
constexpr double kProgramTimeout = 120.0;

// Both starts share one home and one bundle, which is what lets the second find the running first
// program. Only the first process is kept in the fixture. The second lives in the test body, so
// TearDown reaches it only through its sweep over the home.
class AccountsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(builtProgram())) {
            GTEST_SKIP() << "orvo3d is not built beside the tests: " << builtProgram();
        }
        // The token answer has to be in place before any launch, because the program asks for it
        // as soon as it starts.
        server_.answerJson(AccountServerWorld::kTokenPath, fnd::Value{{"appaccesstoken", "e2e-token"}});
        ASSERT_NO_FATAL_FAILURE(writeBundle());
        mainwindowtest::writeDockQuestionAnswered(home_);
    }

    // This also runs after a skip or a failed assertion, so running_ may be null or still alive.
    // The programs end before the server stops, so none of them loses its server while it is still
    // working.
    void TearDown() override {
        if (running_ && running_->isRunning()) {
            running_->terminate();
            running_->waitUntilExit();
        }
        fnd::test::endBuiltProgramsOfHome(builtProgram().parent_path(), home_.path());
        server_.stop();
    }

    // The built program's bundle (folders linked, files copied) plus a deployment file naming the loopback account
    // server, its certificate as the anchor and an application secret.
    void writeBundle() {
        bundle_ = home_.file("bundle");
        const std::string placed = mainwindowtest::placeBuiltBundle(bundle_);
        ASSERT_TRUE(placed.empty()) << placed;
        std::string anchors;
        // The authorities are joined into one PEM file, since the deployment file names a single
        // anchor file.
        for (const std::string& pem : server_.trustAnchorsPem()) {
            anchors += pem;
        }
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/anchor.pem", std::string_view(anchors), 0600).ok());
        const std::string base = server_.url("/").absoluteString();
        const std::string secrets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                    "<key>ltAppSecret</key><dict><key>Standard</key><string>" +
                                    std::string(AccountServerWorld::kAppSecret) +
                                    "</string></dict>"
                                    "<key>AccountAPI</key><string>" +
                                    base + "</string><key>AccountAPITest</key><string>" + base +
                                    "</string><key>TrustAnchors</key><string>anchor.pem</string></dict></plist>";
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle_ + "/Secrets.plist", secrets, 0600).ok());
    }

    // Links go after the arguments that programOptions already set, and an empty list gives the
    // plain first start.
    fnd::Process::Options options(const std::vector<std::string>& links = {}) const {
        fnd::Process::Options options = mainwindowtest::programOptions(home_, "headless");
        options.environment[fnd::Bundle::kBundleDirEnvironmentKey] = bundle_;
        options.arguments.insert(options.arguments.end(), links.begin(), links.end());
        options.timeout = kProgramTimeout;
        return options;
    }

    fnd::test::TemporaryHome home_{"orvo-accounts-e2e"};
    comm::test::RequestRecorder server_{comm::test::RequestRecorder::Transport::Https};
    std::string bundle_;
    // Set once the first launch succeeds and reset at the end of the test. An assertion that
    // returns early leaves it set, and TearDown then ends the program.
    std::shared_ptr<fnd::Process> running_;
};

TEST_F(AccountsEndToEnd, OneTokenRequestAtStartAndOneMoreForAForwardedInvalidTokenLink) {
    auto launched = fnd::Process::launch(options(), {});
    ASSERT_TRUE(launched) << "orvo3d could not be started";
    running_ = *launched;
    // The wait also ends when the program dies, so a crash at start is reported at once by the
    // next check instead of after the full wait.
    ASSERT_TRUE(
        server_.waitFor([&] { return server_.count(AccountServerWorld::kTokenPath) >= 1 || !running_->isRunning(); }));
    ASSERT_TRUE(running_->isRunning()) << "the program ended at start";
    // Exactly one request here is the baseline: with it, the second request counted below can be
    // put down to the link.
    ASSERT_EQ(server_.count(AccountServerWorld::kTokenPath), 1u);

    auto second = fnd::Process::launch(options({"ltOrvo3D://invalidaccesstoken"}), {});
    ASSERT_TRUE(second) << "the second orvo3d could not be started";
    // The second process should only pass the link on and leave by itself, so a timeout means it
    // stayed open as a program of its own.
    const auto forwarded = (*second)->waitUntilExit();
    EXPECT_FALSE(forwarded.timedOut);
    EXPECT_EQ(forwarded.exitStatus, 0) << forwarded.standardError;

    // Waiting for two or more lets the equality check below report a surplus request as a wrong
    // count.
    ASSERT_TRUE(server_.waitFor([&] { return server_.count(AccountServerWorld::kTokenPath) >= 2; }))
        << "the forwarded link asked for no new token";
    EXPECT_EQ(server_.count(AccountServerWorld::kTokenPath), 2u);
    // The request carries the application's secret and never the token it replaces.
    for (const auto& request : server_.requests(AccountServerWorld::kTokenPath)) {
        EXPECT_EQ(request.body.find("e2e-token"), std::string::npos);
    }

    // Ending on request must count as a normal quit, so exit status 0 is expected here and not
    // death by a signal.
    running_->terminate();
    const auto ended = running_->waitUntilExit();
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.exitStatus, 0) << ended.standardError;
    running_.reset();
}

} // namespace
