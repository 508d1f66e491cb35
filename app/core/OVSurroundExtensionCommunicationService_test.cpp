/*
 * Runs the service against launch types made from stored and current version strings, and watches
 * what reaches the router and whether the completion is called. The parameterised test records
 * notices with a fake router; the last test reads the log instead.
 */
#include "app/core/OVSurroundExtensionCommunicationService.h"

#include "app/core/OVAppState.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct LaunchCase {
    const char* name;
    // Nothing is stored when this is empty, which makes a first launch.
    std::optional<std::string> lastVersion;
    bool noticeShown;
};

class OVSurroundExtensionCommunicationServiceTest : public testing::TestWithParam<LaunchCase> {
protected:
    core::test::CoreTestHome home;
};

TEST_P(OVSurroundExtensionCommunicationServiceTest, NoticeOnlyAfterAVersionChangeAndTheChainGoesOn) {
    const LaunchCase& launch = GetParam();
    // Stored before the state is made, so that it is there whenever the state reads it.
    if (launch.lastVersion) {
        fnd::UserDefaults::standardUserDefaults()->setString(OVAppState::kLastActiveVersionKey, *launch.lastVersion);
    }
    // The current version is fixed at 3.0: a stored 2.9 is a version change, a stored 3.0 is not.
    OVAppState appState(nullptr, [] { return std::string("3.0"); });
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    OVSurroundExtensionCommunicationService service(&appState);

    int completions = 0;
    service.applicationDidFinishLaunching({}, [&] {
        // The notice is requested before the next service starts.
        EXPECT_EQ(router->surroundNotices.size(), launch.noticeShown ? 1u : 0u);
        ++completions;
    });

    // Exactly once, and before the call returns.
    EXPECT_EQ(completions, 1);
    if (launch.noticeShown) {
        ASSERT_EQ(router->surroundNotices.size(), 1u);
        EXPECT_EQ(router->surroundNotices[0].first, ui::Point(0, 0));
        // Written as a number, so a change of kLaunchAppearanceMode fails here.
        EXPECT_EQ(router->surroundNotices[0].second, 2);
    }
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(LaunchTypes, OVSurroundExtensionCommunicationServiceTest,
                         testing::Values(LaunchCase{"VersionChanged", "2.9", true},
                                         LaunchCase{"FirstLaunch", std::nullopt, false},
                                         LaunchCase{"SameVersion", "3.0", false}),
                         [](const testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

// Sets no router itself, so it relies on the shared one being the kind that logs the request.
TEST(OVSurroundExtensionCommunicationService, StandInRouterLogsTheRequest) {
    core::test::CoreTestHome home;
    fnd::UserDefaults::standardUserDefaults()->setString(OVAppState::kLastActiveVersionKey, "1.0");
    OVAppState appState(nullptr, [] { return std::string("2.0"); });
    OVSurroundExtensionCommunicationService service(&appState);
    fnd::LogCapture log;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(log.contains("surround extension notice requested at (0, 0), appearance 2"));
}

} // namespace
