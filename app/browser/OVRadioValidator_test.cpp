/*
 * Checks the sign-in gate from two sides: OVRadioValidator on its own, and OVRadioExtension, which
 * opens the login and tells its data source to rebuild. The fixture registers a recording login
 * window under the class name the validator looks up, starts signed out and provides a main
 * window. Completing a login and having an account are separate steps here, so a test calls
 * completeLogin() and signIn() independently, and their order matters.
 */
#include "app/browser/OVRadioExtension.h"
#include "app/browser/OVRadioValidator.h"

#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/core/OVCoreEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Looks texts up just as the validator does, so the comparisons hold in whatever language the
// bundle gives.
std::string localized(const char* key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The login window as the gate sees it: it records what it is told.
class FakeLoginWindow : public OVLoginWindow {
public:
    void setDelegate(std::weak_ptr<OVLoginUIViewControllerDelegate> delegate) override { delegate_ = delegate; }
    void setScreenTitle(const std::string& title) override { title_ = title; }
    void setScreenDescription(const std::string& description) override { description_ = description; }
    void showLoginWindowWithFrame(const ui::Rect& frame) override { frames_.push_back(frame); }
    void closeLoginWindow() override { ++closes_; }

    void completeLogin() {
        // The locked pointer keeps the validator alive through the call, even when its completion
        // drops the last other reference. With the validator gone, nothing is reported.
        if (auto delegate = delegate_.lock()) {
            delegate->didCompleteLogin();
        }
    }

    std::weak_ptr<OVLoginUIViewControllerDelegate> delegate_;
    std::string title_;
    std::string description_;
    // One entry for each time the window was shown, so the size tells whether a second show took
    // place.
    std::vector<ui::Rect> frames_;
    int closes_ = 0;
};

class RecordingDataSource : public OVRadioExtensionDataSource {
public:
    bool isBrowserLoaded() const override { return loaded_; }
    // Each call adds its argument, so the vector gives both the number of rebuilds and the login
    // state passed to them.
    void rebuildSources(bool loggedIn) override { rebuilds_.push_back(loggedIn); }

    bool loaded_ = true;
    std::vector<bool> rebuilds_;
};

class RadioGateTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The factory keeps each login it makes in made_, so a test can count them and still
        // inspect one after the validator has let it go.
        ui::ClassRegistry::registerClass(OVRadioValidator::kLoginClassName, [this] {
            auto login = std::make_shared<FakeLoginWindow>();
            made_.push_back(login);
            return login;
        });
        OVCoreEnvironment::setActiveUserAccount({});
        window_ = std::make_shared<ui::Window>(ui::Rect(100, 50, 1000, 700), ui::Window::kTitled);
        window_->makeKeyAndOrderFront();
        // validate() looks for the application's main window and shows nothing without one.
        window_->makeMainWindow();
    }

    void TearDown() override {
        // The registered factory captures the fixture, so it has to be taken out before the
        // fixture goes.
        ui::ClassRegistry::registerClass(OVRadioValidator::kLoginClassName, nullptr);
        OVCoreEnvironment::setActiveUserAccount({});
        window_->close();
        window_.reset();
        UiTest::TearDown();
    }

    void signIn() {
        // Only a non-null account matters to shouldEnableRadioService(); the content is arbitrary.
        OVCoreEnvironment::setActiveUserAccount([] { return fnd::Value(fnd::Dictionary{{"Email", "a@b.c"}}); });
    }

    std::vector<std::shared_ptr<FakeLoginWindow>> made_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(RadioGateTest, LoginIsCentredOnTheBlurredContentView) {
    auto validator = OVRadioValidator::make();
    validator->validate([](bool) {});

    ASSERT_EQ(made_.size(), 1u);
    ASSERT_EQ(made_[0]->frames_.size(), 1u);
    const ui::Rect frame = made_[0]->frames_[0];
    // The insets leave 1000 - 165.5 = 834.5 by 700 - 131 = 569. Half of each inset goes on either
    // side, so the origin is 100 + 82.75 = 182.75 and 50 + 65.5 = 115.5 in screen coordinates.
    EXPECT_DOUBLE_EQ(frame.origin.x, 182.75);
    EXPECT_DOUBLE_EQ(frame.origin.y, 115.5);
    EXPECT_DOUBLE_EQ(frame.size.width, 834.5);
    EXPECT_DOUBLE_EQ(frame.size.height, 569.0);
    EXPECT_EQ(made_[0]->title_, localized(OVRadioValidator::kScreenTitleKey));
    EXPECT_EQ(made_[0]->description_, localized(OVRadioValidator::kScreenDescriptionKey));

    ASSERT_TRUE(validator->backgroundViewController());
    const auto& backdrop = validator->backgroundViewController()->view();
    EXPECT_EQ(backdrop->superview(), window_->contentView().get());
    // The backdrop is held by layout constraints to the content view's edges, not by its
    // autoresizing mask.
    EXPECT_FALSE(backdrop->translatesAutoresizingMaskIntoConstraints());
}

TEST_F(RadioGateTest, SecondValidateShowsOneLoginAndOnlyTheLatestCompletionRuns) {
    auto validator = OVRadioValidator::make();
    std::vector<std::string> calls;
    // Each completion writes its own label, so the list shows which one ran and with what value.
    validator->validate([&](bool ok) { calls.push_back(ok ? "first true" : "first false"); });
    validator->validate([&](bool ok) { calls.push_back(ok ? "second true" : "second false"); });
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_[0]->frames_.size(), 1u);

    // This copy keeps the view alive: completing the login empties the validator's controller, and
    // the superview is checked after that.
    const auto backdrop = validator->backgroundViewController()->view();
    made_[0]->completeLogin();
    EXPECT_EQ(calls, std::vector<std::string>{"second true"});
    EXPECT_EQ(made_[0]->closes_, 1);
    EXPECT_EQ(backdrop->superview(), nullptr);
    EXPECT_FALSE(validator->loginUIViewController());
    EXPECT_FALSE(validator->backgroundViewController());
    EXPECT_TRUE(validator->hasCompletion());
}

TEST_F(RadioGateTest, NothingShowsWithoutALoginClassOrAMainWindow) {
    // Registering null removes the fixture's factory, so the lookup by class name yields no login.
    ui::ClassRegistry::registerClass(OVRadioValidator::kLoginClassName, nullptr);
    auto validator = OVRadioValidator::make();
    validator->validate([](bool) {});
    EXPECT_FALSE(validator->loginUIViewController());
    EXPECT_FALSE(validator->backgroundViewController());
    // The backdrop is put up only after a login has been made, so the content view stays empty.
    EXPECT_TRUE(window_->contentView()->subviews().empty());

    ui::ClassRegistry::registerClass(OVRadioValidator::kLoginClassName, [this] {
        auto login = std::make_shared<FakeLoginWindow>();
        made_.push_back(login);
        return login;
    });
    window_->close();
    ASSERT_EQ(app().mainWindow(), nullptr);
    validator->validate([](bool) {});
    // The main window is checked before the login is created, so the factory has not even run.
    EXPECT_TRUE(made_.empty());
    EXPECT_FALSE(validator->backgroundViewController());
}

TEST_F(RadioGateTest, AValidatorThatGoesTakesItsBackdropAlong) {
    auto validator = OVRadioValidator::make();
    validator->validate([](bool) {});
    ASSERT_EQ(made_.size(), 1u);
    // The login holds its delegate weakly, so this drops the last reference and the destructor
    // does the dismissing.
    validator.reset();
    EXPECT_TRUE(window_->contentView()->subviews().empty());
    EXPECT_EQ(made_[0]->closes_, 1);
}

TEST_F(RadioGateTest, SignInThroughTheRadioLoginRebuildsWithAnAccount) {
    auto source = std::make_shared<RecordingDataSource>();
    OVRadioExtension extension(source);
    fnd::NotificationCenter::defaultCenter().post(OVRadioExtension::kDidSelectUnsupportedRadioNotification);
    ASSERT_EQ(made_.size(), 1u);
    ASSERT_TRUE(extension.radioValidator());

    // The account has to exist before the login reports: the next test completes a login without
    // one and gets no rebuild.
    signIn();
    made_[0]->completeLogin();
    EXPECT_EQ(source->rebuilds_, std::vector<bool>{true});
    // The extension drops its validator while handling the completion, the case for which
    // didCompleteLogin() calls a copy.
    EXPECT_FALSE(extension.radioValidator());
}

TEST_F(RadioGateTest, ALoginThatEndsWithoutAnAccountRebuildsNothing) {
    auto source = std::make_shared<RecordingDataSource>();
    OVRadioExtension extension(source);
    extension.showRadioLogin();
    ASSERT_EQ(made_.size(), 1u);
    made_[0]->completeLogin();
    // The completion is called with true here as well, yet without an active account that is not
    // enough for a rebuild.
    EXPECT_TRUE(source->rebuilds_.empty());
    EXPECT_FALSE(extension.radioValidator());
}

TEST_F(RadioGateTest, TheNoticeIsIgnoredBeforeTheBrowserLoaded) {
    auto source = std::make_shared<RecordingDataSource>();
    // The extension's other conditions are as in the sign-in test, so the unloaded browser alone
    // keeps the login from opening.
    source->loaded_ = false;
    OVRadioExtension extension(source);
    fnd::NotificationCenter::defaultCenter().post(OVRadioExtension::kDidSelectUnsupportedRadioNotification);
    EXPECT_TRUE(made_.empty());
    EXPECT_FALSE(extension.radioValidator());
}

TEST_F(RadioGateTest, AccountChangesRebuildOnlyOnSignOut) {
    auto source = std::make_shared<RecordingDataSource>();
    // Held by pointer so that the test can destroy it midway and post once more.
    auto extension = std::make_unique<OVRadioExtension>(source);
    auto& center = fnd::NotificationCenter::defaultCenter();

    signIn();
    center.post(OVRadioExtension::kAccountUpdateNotification);
    // Signing in is announced but asks for no rebuild here; that is left to the login's own
    // completion.
    EXPECT_TRUE(source->rebuilds_.empty());

    OVCoreEnvironment::setActiveUserAccount({});
    center.post(OVRadioExtension::kAccountUpdateNotification);
    EXPECT_EQ(source->rebuilds_, std::vector<bool>{false});

    extension.reset();
    center.post(OVRadioExtension::kAccountUpdateNotification);
    // Still the one entry from signing out: a destroyed extension no longer reacts to the
    // notification.
    EXPECT_EQ(source->rebuilds_, std::vector<bool>{false});
}

TEST_F(RadioGateTest, ServiceFollowsTheActiveAccount) {
    // SetUp() cleared the account, so the service starts disabled.
    EXPECT_FALSE(shouldEnableRadioService());
    signIn();
    EXPECT_TRUE(shouldEnableRadioService());
}

} // namespace
