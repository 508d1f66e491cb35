#include "app/effects/OVEffectsStateMonitorService.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsNotice.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

// A notice that records what happens to it and, like the real window, tells its maker when it closed.
class RecordingNotice : public OVEffectsNotice {
public:
    RecordingNotice(std::string message, bool suppressionButton, std::function<void()> didHide)
        : message(std::move(message)), suppressionButton(suppressionButton), didHide_(std::move(didHide)) {}

    void showNotice() override { shown = true; }
    void hideNotice() override {
        if (hidden) {
            return;
        }
        hidden = true;
        didHide_();
    }

    const std::string message;
    const bool suppressionButton;
    bool shown = false;
    bool hidden = false;

private:
    std::function<void()> didHide_;
};

class OVEffectsStateMonitorServiceTest : public testing::Test {
protected:
    void SetUp() override {
        OVEffectsEnvironment::reset();
        OVEffectsEnvironment::setIsSurroundTypeFXSupported([this](const std::vector<std::string>& identifiers) {
            const auto surroundType = [](const std::string& identifier) {
                return identifier == kSpatialIdentifier || identifier == kSurroundSoundIdentifier ||
                       identifier == kAmbienceIdentifier;
            };
            return outputChannels > 2 && std::any_of(identifiers.begin(), identifiers.end(), surroundType);
        });
        OVEffectsEnvironment::setMakeUnsupportedFXNotice(
            [this](const std::string& message, bool suppressionButton, std::function<void()> didHide) {
                notices.push_back(std::make_shared<RecordingNotice>(message, suppressionButton, std::move(didHide)));
                return notices.back();
            });
        bool completed = false;
        service.applicationDidFinishLaunching({}, [&] { completed = true; });
        ASSERT_TRUE(completed) << "the launch chain goes on at once";
    }
    void TearDown() override { OVEffectsEnvironment::reset(); }

    static void select(const char* identifier) {
        fnd::NotificationCenter::defaultCenter().post(OVEffectsStateMonitorService::kFXSelectionNotification, nullptr,
                                                      fnd::Value{{"ovEffectIdentifiers", fnd::Array{identifier}}});
    }
    static void clickUnsupported() {
        fnd::NotificationCenter::defaultCenter().post(OVEffectsStateMonitorService::kUnsupportedFXClickNotification);
    }
    static void allowSurroundNotice(bool allowed) {
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldShowSurroundTypeFXNotification", allowed);
    }

    settings::test::TemporaryHome home;
    fnd::ScopedManualClock clock;
    int outputChannels = 6;
    std::vector<std::shared_ptr<RecordingNotice>> notices;
    OVEffectsStateMonitorService service;
};

TEST_F(OVEffectsStateMonitorServiceTest, SurroundTypeNoticeOnAMultichannelOutputOnlyWhenAllowed) {
    // Never written: the notice stays off.
    select(kSpatialIdentifier);
    clock->advance(20);
    EXPECT_TRUE(notices.empty());

    allowSurroundNotice(true);
    select(kSpatialIdentifier);
    clock->advance(0.25);
    EXPECT_TRUE(notices.empty());
    clock->advance(0.1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0]->shown);
    EXPECT_EQ(notices[0]->message, "Surround Type FX Selected");
    EXPECT_TRUE(notices[0]->suppressionButton);
    EXPECT_EQ(service.disableAlert(), notices[0]);
    clock->advance(14.8);
    EXPECT_FALSE(notices[0]->hidden);
    clock->advance(0.3);
    EXPECT_TRUE(notices[0]->hidden);
    EXPECT_EQ(service.disableAlert(), nullptr);

    // A selection the output does not suit closes the notice up and shows none.
    select(kAmbienceIdentifier);
    clock->advance(0.5);
    ASSERT_EQ(notices.size(), 2u);
    outputChannels = 2;
    select(kSurroundSoundIdentifier);
    EXPECT_TRUE(notices[1]->hidden);
    clock->advance(20);
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(service.disableAlert(), nullptr);

    // A selection that no longer suits the output, made while a notice waits for its delay, cancels it.
    outputChannels = 6;
    select(kSpatialIdentifier);
    outputChannels = 2;
    select(kSpatialIdentifier);
    clock->advance(1);
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(OVEffectsStateMonitorServiceTest, OneUnsupportedEffectNoticeAtATime) {
    clickUnsupported();
    clock->advance(5);
    clickUnsupported();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->message, "Unsupported Effects Alert Message");
    EXPECT_FALSE(notices[0]->suppressionButton);
    clock->advance(10);
    EXPECT_TRUE(notices[0]->hidden);

    clickUnsupported();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1]->shown);
    // The output's surround support changed: the notice goes.
    fnd::NotificationCenter::defaultCenter().post(
        OVEffectsStateMonitorService::kSurroundTypeFXSupportStateChangedNotification);
    EXPECT_TRUE(notices[1]->hidden);
    EXPECT_EQ(service.disableAlert(), nullptr);

    // A notice the user closed early frees the place for the next one.
    clickUnsupported();
    ASSERT_EQ(notices.size(), 3u);
    notices[2]->hideNotice();
    clickUnsupported();
    EXPECT_EQ(notices.size(), 4u);
}

// A notice closed early takes its 15-second close with it: a later notice stays its own full time.
TEST_F(OVEffectsStateMonitorServiceTest, ANoticeClosedEarlyDoesNotCutTheNextOneShort) {
    clickUnsupported();
    ASSERT_EQ(notices.size(), 1u);
    clock->advance(5);
    notices[0]->hideNotice();
    ASSERT_EQ(service.disableAlert(), nullptr);

    clock->advance(5);
    allowSurroundNotice(true);
    select(kSpatialIdentifier);
    clock->advance(OVEffectsStateMonitorService::kNoticeDelay);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1]->shown);
    // Past the first notice's 15 seconds.
    clock->advance(10);
    EXPECT_FALSE(notices[1]->hidden);
    EXPECT_EQ(service.disableAlert(), notices[1]);
    clock->advance(5.1);
    EXPECT_TRUE(notices[1]->hidden);

    // A notice replaced by a newer one before its time: the old close leaves the new notice up.
    select(kSpatialIdentifier);
    clock->advance(OVEffectsStateMonitorService::kNoticeDelay);
    ASSERT_EQ(notices.size(), 3u);
    clock->advance(10);
    select(kSpatialIdentifier);
    clock->advance(OVEffectsStateMonitorService::kNoticeDelay);
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_TRUE(notices[2]->hidden);
    clock->advance(5);
    EXPECT_FALSE(notices[3]->hidden);
    clock->advance(10);
    EXPECT_TRUE(notices[3]->hidden);
}

// The monitor reads the flag without writing it, so the first close of a notice without the box can turn it on.
TEST_F(OVEffectsStateMonitorServiceTest, ReadingTheSurroundFlagLeavesItUnwritten) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    select(kSpatialIdentifier);
    clock->advance(1);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(defaults->object("ShouldShowSurroundTypeFXNotification").isNull());

    // A stored NO stays NO.
    allowSurroundNotice(false);
    select(kSpatialIdentifier);
    clock->advance(1);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(defaults->object("ShouldShowSurroundTypeFXNotification"), fnd::Value(false));
}

TEST(OVEffectsStateMonitorServiceStandIn, ClosingTheStandInEnablesTheSurroundNotice) {
    settings::test::TemporaryHome home;
    fnd::ScopedManualClock clock;
    OVEffectsEnvironment::reset();
    {
        OVEffectsStateMonitorService service;
        service.applicationDidFinishLaunching({}, [] {});
        fnd::NotificationCenter::defaultCenter().post(OVEffectsStateMonitorService::kUnsupportedFXClickNotification);
        ASSERT_NE(service.disableAlert(), nullptr);
        clock->advance(15);
        EXPECT_EQ(service.disableAlert(), nullptr);
        EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("ShouldShowSurroundTypeFXNotification"));

        // A service gone before its delayed step runs is left alone by it.
        fnd::NotificationCenter::defaultCenter().post(OVEffectsStateMonitorService::kUnsupportedFXClickNotification);
    }
    clock->advance(20);
}

} // namespace
