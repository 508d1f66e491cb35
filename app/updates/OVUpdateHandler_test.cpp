/*
 * Drives an OVUpdateHandler through time on a manual clock and counts the checks that reach the
 * fixture's service. Each test sets up the service's answer or the setting, makes the handler,
 * then steps the clock with advanceExpecting, which also pumps until the answers are in. Offers
 * come back through the handler's callback into a list the tests compare. The setting is a plain
 * flag the handler reads through a callback, so a test can flip it in mid-run.
 */
#include "app/updates/OVUpdateHandler.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVDefaults.h"
#include "app/updates/testsupport/UpdateServiceFixture.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using updates::test::pumpUntil;
using updates::test::UpdateServiceFixture;

constexpr double kStartUp = LTUpdateHandler::kStartUpDelay;
constexpr uint64_t kInterval = 600;

class OVUpdateHandlerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(service_.writeInstalledTree("100")); }

    // The handler's callbacks capture this fixture, and the flag and offer list are declared after
    // handler_, so they would be destroyed before it; resetting here gives up the fixture's hold
    // while they still exist.
    void TearDown() override { handler_.reset(); }

    void makeHandler() {
        OVUpdateHandler::Configuration configuration = service_.configuration([this] { return enabled_; });
        configuration.checkInterval = kInterval;
        // Dates are a fixed base plus the manual clock, so advancing by 600 seconds also ages the
        // stored check time by 600.
        configuration.now = [this] { return fnd::Date::fromUnixTime(1.8e9 + clock_->now()); };
        handler_ = std::make_shared<OVUpdateHandler>(std::move(configuration));
        handler_->setUpdateAvailableHandler([this](const fnd::Dictionary& answer) {
            offered_.push_back(answer.at("AppVersionAvailable").stringValue());
        });
    }

    // Moves the clock and lets what it started arrive; true when the service then had `checks` checks. A new check
    // counts as arrived once its answer stored the check time (the next cycle counts from it).
    bool advanceExpecting(double seconds, size_t checks) {
        const size_t before = service_.checkCount();
        const std::optional<fnd::Date> stored = lastCheckTime();
        clock_->advance(seconds);
        // Waiting for `>=` ends at once when no new check is expected; the exact comparison at the
        // end is what catches a surplus one.
        if (!pumpUntil([&] { return service_.checkCount() >= checks; }, 30)) {
            return false;
        }
        // Skipped when no new check is expected: the stored time would not change and the wait
        // would run to its limit.
        if (checks > before && !pumpUntil([&] { return lastCheckTime() != stored; }, 30)) {
            return false;
        }
        // What the answer starts (the question's link) comes on the main queue after it.
        for (int i = 0; i < 20; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        return service_.checkCount() == checks;
    }

    static std::optional<fnd::Date> lastCheckTime() {
        return fnd::UserDefaults::standardUserDefaults()->dateForKey(kLTUpdateLastCheckTime);
    }

    void setEnabled(bool enabled) {
        // The flag changes before the post, so an observer that reads it during the notification
        // gets the new value.
        enabled_ = enabled;
        fnd::NotificationCenter::defaultCenter().post(OVDefaults::kCheckForUpdateStateChangeNotification);
    }

    core::test::CoreTestHome home_;
    fnd::ScopedManualClock clock_;
    UpdateServiceFixture service_;
    std::shared_ptr<OVUpdateHandler> handler_;
    std::vector<std::string> offered_;
    bool enabled_ = true;
};

TEST_F(OVUpdateHandlerTest, AutomaticChecksFollowTheSetting) {
    service_.answerCheck({200, R"({"ResponseStatus":0})"});
    makeHandler();
    EXPECT_TRUE(advanceExpecting(kStartUp - 1, 0)) << "nothing is asked before the start-up test";
    ASSERT_TRUE(advanceExpecting(1, 1)) << "the start-up test finds a first check due";
    const auto check = service_.checks().front();
    EXPECT_EQ(check.headers.value("Content-Type").value_or(""), "application/json") << "encryption is off";
    EXPECT_EQ(check.json.find("AppIdentifier") ? check.json.find("AppIdentifier")->stringValue() : "",
              UpdateServiceFixture::kIdentifier);
    EXPECT_EQ(check.json.find("AppVersion") ? check.json.find("AppVersion")->stringValue() : "", "100");

    setEnabled(false);
    EXPECT_EQ(handler_->currentUpdateHandler(), nullptr) << "turned off, the framework's handler is dropped";
    EXPECT_TRUE(advanceExpecting(4 * kInterval, 1)) << "no check while the setting is off";

    setEnabled(true);
    // The last check was at kStartUp, so its age is now 4 * 600 = 2400 seconds plus this delay,
    // well past the 600-second interval.
    EXPECT_TRUE(advanceExpecting(kStartUp, 2)) << "turned on again, the start-up test checks (the last is old)";
    EXPECT_TRUE(offered_.empty());
}

TEST_F(OVUpdateHandlerTest, NoAutomaticCheckWhileTheSettingIsOff) {
    enabled_ = false;
    makeHandler();
    EXPECT_EQ(handler_->currentUpdateHandler(), nullptr);
    EXPECT_TRUE(advanceExpecting(kStartUp + 4 * kInterval, 0));
}

TEST_F(OVUpdateHandlerTest, AnAutomaticOfferIsAskedAboutUntilTheVersionIsSkipped) {
    service_.offer("101");
    makeHandler();
    ASSERT_TRUE(advanceExpecting(kStartUp, 1));
    EXPECT_EQ(offered_, (std::vector<std::string>{"101"}));

    handler_->skipThisVersion("101");
    // The next check is due one interval after the last; the skipped version stays quiet.
    ASSERT_TRUE(advanceExpecting(2 * kInterval + 1, 2));
    EXPECT_EQ(offered_.size(), 1u);

    service_.offer("102");
    // This single jump of 1201 seconds spans two intervals but must take the count only from 2 to
    // 3.
    ASSERT_TRUE(advanceExpecting(2 * kInterval + 1, 3));
    EXPECT_EQ(offered_, (std::vector<std::string>{"101", "102"}));
}

} // namespace
