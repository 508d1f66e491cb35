#include "app/devices/OVDriverServerController.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

using net::test::LoopbackServer;

constexpr double kDay = 86400.0;
constexpr double kPeriod = OVDriverServerController::kRefreshPeriod;

// The shipped copy, found before a test's home points the main bundle elsewhere.
std::string shippedResourcePath() {
    static const std::string path = [] {
        const auto bundle = fnd::Bundle::main();
        return bundle ? bundle->pathForResource(OVDriverServerController::kResourceName, "plist", "data")
                            .value_or(std::string())
                      : std::string();
    }();
    return path;
}

fnd::Dictionary readDictionary(const std::string& path) {
    fnd::Expected<fnd::Value> value = fnd::PropertyList::readFile(path);
    return value && value->isDictionary() ? *value->asDictionary() : fnd::Dictionary{};
}

// Moves a file's modification date into the past, as if it had been written `seconds` earlier.
void age(const std::string& path, double seconds) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec -= static_cast<time_t>(seconds);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class OVDriverServerControllerTest : public testing::Test {
protected:
    static constexpr const char* kAnswer =
        R"({"IncompatibleAppsList": ["Zoomer"], "AudioClientGroup": [{"ClientBID": "firefox", "Validate": true}],
            "Extra": {"kept": 1}})";

    OVDriverServerControllerTest() {
        server_.route(OVDriverServerController::kServerInfoPath,
                      [this](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                          std::lock_guard lock(answerMutex_);
                          exchange.respond(status_, {{"Content-Type", "application/json"}}, body_);
                      });
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(answerMutex_);
        status_ = status;
        body_ = std::move(body);
    }

    std::shared_ptr<OVDriverServerController> makeController(std::string address = {}) {
        OVDriverServerController::Links links;
        links.serverAddress = address.empty() ? "https://127.0.0.1:" + std::to_string(server_.port()) : address;
        links.additionalTrustAnchorsPem = {authority_.certificatePem()};
        links.resourcePath = resource_;
        links.now = [this] { return kStart.addingTimeInterval(clock_->now()); };
        links.refreshPeriod = kPeriod;
        return std::make_shared<OVDriverServerController>(std::move(links));
    }

    size_t downloads() const { return server_.requests().size(); }

    // Waits for the download under way (on the session's thread) to be answered and handled.
    void finishDownload(const OVDriverServerController& controller) {
        ASSERT_TRUE(fnd::test::eventually([&] { return !controller.isFetching(); }));
    }

    // A launch whose download has been stored: the fetch date is now.
    void launchAndDownload() {
        const auto controller = makeController();
        controller->loadServerInfo();
        finishDownload(*controller);
        ASSERT_EQ(fetchDate(), now());
    }

    std::optional<fnd::Date> fetchDate() const {
        return fnd::UserDefaults::standardUserDefaults()->dateForKey(OVDriverServerController::kFetchDateKey);
    }
    fnd::Date now() { return kStart.addingTimeInterval(clock_->now()); }
    std::string cachePath() const { return home_.dataHome() + "/Orvo3D/OVDriverServerInfo.plist"; }

    // The answer as the controller should keep it: the nine entries after the server's own.
    static fnd::Dictionary storedAnswer() {
        fnd::Value expected = *fnd::Json::parse(kAnswer);
        fnd::Array groups = *expected[OVDriverServerController::kAudioClientGroupKey].asArray();
        for (const fnd::Value& entry : OVDriverServerController::appendedAudioClientGroups()) {
            groups.push_back(entry);
        }
        expected.set(OVDriverServerController::kAudioClientGroupKey, fnd::Value(groups));
        return *expected.asDictionary();
    }

    const fnd::Date kStart = fnd::Date(800000000.0);
    const std::string resource_ = shippedResourcePath();
    settings::test::TemporaryHome home_;
    fnd::ScopedManualClock clock_;
    std::mutex answerMutex_;
    int status_ = 200;
    std::string body_ = kAnswer;
    net::test::TestCertificateAuthority authority_;
    net::test::TestCertificateAuthority::Issued identity_ = authority_.issueServer({"localhost"}, {"127.0.0.1"});
    LoopbackServer server_{LoopbackServer::Tls{identity_.certificatePem, identity_.keyPem, {}}};
};

TEST_F(OVDriverServerControllerTest, ShippedCopyHoldsTheLinuxGroupingRules) {
    ASSERT_FALSE(resource_.empty());
    const fnd::Value information(readDictionary(resource_));
    ASSERT_TRUE(information[OVDriverServerController::kIncompatibleAppsListKey].isArray());
    const fnd::Value& groups = information[OVDriverServerController::kAudioClientGroupKey];
    ASSERT_TRUE(groups.isArray());
    bool notifications = false;
    bool browser = false;
    for (const fnd::Value& rule : *groups.asArray()) {
        ASSERT_TRUE(rule.isDictionary());
        EXPECT_TRUE(rule["Validate"].isBool());
        notifications = notifications || rule["GroupID"].stringValue() == "Notifications and user-interface sounds";
        browser = browser || rule["ClientBID"].stringValue() == "firefox";
    }
    EXPECT_TRUE(notifications);
    EXPECT_TRUE(browser);
}

// First start: the shipped copy is in force and cached, a download starts at once and replaces it, and the next
// downloads come a period later and every period after that.
TEST_F(OVDriverServerControllerTest, FirstStartDownloadsAtOnceThenEveryPeriod) {
    const auto controller = makeController();
    controller->loadServerInfo();
    EXPECT_EQ(controller->driverControlInfo(), readDictionary(resource_));
    EXPECT_EQ(readDictionary(cachePath()), readDictionary(resource_));
    EXPECT_TRUE(controller->isFetching());

    finishDownload(*controller);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_EQ(controller->driverControlInfo(), storedAnswer());
    EXPECT_EQ(readDictionary(cachePath()), storedAnswer());
    EXPECT_EQ(fetchDate(), now());
    EXPECT_EQ(controller->audioClientGroups(), storedAnswer()[OVDriverServerController::kAudioClientGroupKey]);

    for (int period = 1; period <= 2; ++period) {
        clock_->advance(kPeriod - 1);
        EXPECT_FALSE(controller->isFetching()) << period;
        clock_->advance(1);
        EXPECT_TRUE(controller->isFetching()) << period;
        finishDownload(*controller);
        EXPECT_EQ(downloads(), static_cast<size_t>(period + 1));
        EXPECT_EQ(controller->scheduledTimerCount(), 1);
    }
}

// The cache is the user's own: private whether the shipped copy or a download wrote it, under any umask.
TEST_F(OVDriverServerControllerTest, CacheIsPrivateToTheUserUnderAnyUmask) {
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{0}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        fnd::FileSystem::remove(cachePath());
        const mode_t saved = ::umask(mask);
        const auto controller = makeController();
        controller->loadServerInfo();
        struct stat installed {};
        const int installedResult = ::stat(cachePath().c_str(), &installed);
        finishDownload(*controller);
        struct stat downloaded {};
        const int downloadedResult = ::stat(cachePath().c_str(), &downloaded);
        ::umask(saved);
        ASSERT_EQ(installedResult, 0);
        ASSERT_EQ(downloadedResult, 0);
        EXPECT_EQ(installed.st_mode & 07777, 0600u) << "the shipped copy installed as the cache";
        EXPECT_EQ(downloaded.st_mode & 07777, 0600u) << "the download";
        EXPECT_EQ(readDictionary(cachePath()), storedAnswer());
    }
}

// A relaunch 10 days after a download keeps it (answered by the cache) and waits out the period's other 50 days.
TEST_F(OVDriverServerControllerTest, RelaunchAfterTenDaysKeepsTheDownload) {
    launchAndDownload();
    home_.relaunch();
    clock_->advance(10 * kDay);
    answer(500, "{}");

    const auto controller = makeController();
    controller->loadServerInfo();
    EXPECT_FALSE(controller->isFetching());
    EXPECT_EQ(controller->driverControlInfo(), storedAnswer());
    EXPECT_EQ(readDictionary(cachePath()), storedAnswer());

    clock_->advance(50 * kDay - 1);
    EXPECT_FALSE(controller->isFetching());
    clock_->advance(1);
    EXPECT_TRUE(controller->isFetching());
    finishDownload(*controller);
    clock_->advance(kPeriod);
    EXPECT_TRUE(controller->isFetching());
    finishDownload(*controller);
    EXPECT_EQ(downloads(), 3u);
}

// A relaunch 70 days after a download fetches at once, and the next download is a whole period later.
TEST_F(OVDriverServerControllerTest, RelaunchAfterSeventyDaysDownloadsOnce) {
    launchAndDownload();
    home_.relaunch();
    clock_->advance(70 * kDay);
    answer(200, R"({"IncompatibleAppsList": []})");

    const auto controller = makeController();
    controller->loadServerInfo();
    EXPECT_EQ(controller->driverControlInfo(), storedAnswer());
    finishDownload(*controller);
    EXPECT_EQ(downloads(), 2u);
    // An answer without groups is kept as it came: nothing is appended to a list it does not have.
    EXPECT_EQ(controller->driverControlInfo(), *fnd::Json::parse(R"({"IncompatibleAppsList": []})")->asDictionary());
    EXPECT_EQ(fetchDate(), now());
    EXPECT_TRUE(controller->audioClientGroups().isArray());
    EXPECT_EQ(controller->audioClientGroups().size(), 0u);

    clock_->advance(kPeriod - 1);
    EXPECT_FALSE(controller->isFetching());
    clock_->advance(1);
    EXPECT_TRUE(controller->isFetching());
    finishDownload(*controller);
    EXPECT_EQ(downloads(), 3u);
}

// The director loads on start and on every resume: the schedules must not add up. A failed first download leaves
// no fetch date, so the second load's schedule falls on other days than the first's.
TEST_F(OVDriverServerControllerTest, SecondLoadReplacesTheFirstSchedule) {
    const auto controller = makeController();
    answer(500, "{}");
    controller->loadServerInfo();
    controller->loadServerInfo();
    finishDownload(*controller);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_EQ(controller->scheduledTimerCount(), 1);

    clock_->advance(10 * kDay);
    answer(200, kAnswer);
    controller->loadServerInfo();
    EXPECT_TRUE(controller->isFetching());
    finishDownload(*controller);
    EXPECT_EQ(controller->scheduledTimerCount(), 1);

    clock_->advance(50 * kDay);
    EXPECT_FALSE(controller->isFetching());
    clock_->advance(10 * kDay);
    EXPECT_TRUE(controller->isFetching());
    finishDownload(*controller);
    EXPECT_EQ(downloads(), 3u);
    EXPECT_EQ(controller->scheduledTimerCount(), 1);
}

// Answers that are not ours change nothing: not the information, the cache or the fetch date.
TEST_F(OVDriverServerControllerTest, RefusedAnswersChangeNothing) {
    LoopbackServer plain;
    plain.route(OVDriverServerController::kServerInfoPath,
                [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                    exchange.respond(200, {{"Content-Type", "application/json"}}, kAnswer);
                });
    const std::string plainPath = plain.url(OVDriverServerController::kServerInfoPath);
    server_.route("/moved", [plainPath](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(302, {{"Location", plainPath}});
    });
    const std::string plainAddress = plain.url("");
    const std::string oversized =
        R"({"Extra": ")" + std::string(static_cast<size_t>(OVDriverServerController::kMaxResponseBytes), 'a') + R"("})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string address;
    };
    const Case cases[] = {
        {"plain http", 200, kAnswer, plainAddress},
        {"not JSON", 200, "<html>busy</html>", ""},
        {"a JSON array", 200, "[1, 2]", ""},
        {"list of numbers", 200, R"({"IncompatibleAppsList": [1]})", ""},
        {"groups not a list", 200, R"({"AudioClientGroup": {"ClientBID": "x"}})", ""},
        {"null inside", 200, R"({"Extra": null})", ""},
        {"oversized", 200, oversized, ""},
        {"server error", 500, kAnswer, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        const auto controller = makeController(c.address);
        controller->loadServerInfo();
        finishDownload(*controller);
        EXPECT_EQ(controller->driverControlInfo(), readDictionary(resource_));
        EXPECT_EQ(readDictionary(cachePath()), readDictionary(resource_));
        EXPECT_FALSE(fetchDate());
    }
    EXPECT_TRUE(plain.requests().empty());

    // A redirect that leaves https is followed by the transfer but its answer is not taken.
    answer(200, kAnswer);
    const auto redirected = makeController("https://127.0.0.1:" + std::to_string(server_.port()) + "/moved?");
    redirected->loadServerInfo();
    finishDownload(*redirected);
    EXPECT_EQ(redirected->driverControlInfo(), readDictionary(resource_));
    EXPECT_FALSE(fetchDate());
}

// An update that ships newer rules than the last download replaces it, keeping the download's schedule; a lost
// cache is fetched again at once.
TEST_F(OVDriverServerControllerTest, NewerShippedCopyWinsAndALostCacheIsFetchedAgain) {
    launchAndDownload();
    // Far older than any checkout of the shipped copy.
    age(cachePath(), 10000 * kDay);

    const auto updated = makeController();
    updated->loadServerInfo();
    EXPECT_FALSE(updated->isFetching());
    EXPECT_EQ(updated->driverControlInfo(), readDictionary(resource_));
    EXPECT_EQ(readDictionary(cachePath()), readDictionary(resource_));
    EXPECT_TRUE(fetchDate());

    ASSERT_TRUE(fnd::FileSystem::remove(cachePath()));
    const auto lost = makeController();
    lost->loadServerInfo();
    EXPECT_TRUE(lost->isFetching());
    finishDownload(*lost);
    EXPECT_EQ(lost->driverControlInfo(), storedAnswer());
}

TEST_F(OVDriverServerControllerTest, IncompatibleRunningAppsFollowTheListOrder) {
    answer(200, R"({"IncompatibleAppsList": ["Zoomer", "Tuner", "Zoomer", "Absent"]})");
    OVDriverServerController::Links links;
    links.serverAddress = "https://127.0.0.1:" + std::to_string(server_.port());
    links.additionalTrustAnchorsPem = {authority_.certificatePem()};
    links.resourcePath = resource_;
    links.runningApplicationNames = [] { return std::vector<std::string>{"Tuner", "Editor", "Zoomer"}; };
    const auto controller = std::make_shared<OVDriverServerController>(std::move(links));
    EXPECT_TRUE(controller->incompatibleRunningApps().empty());
    controller->loadServerInfo();
    finishDownload(*controller);
    EXPECT_EQ(controller->incompatibleRunningApps(), (std::vector<std::string>{"Zoomer", "Tuner", "Zoomer"}));
}

// The volume list asks for its rules before the director's start step has loaded anything (or when no driver lets
// it run): the source then reads the copy in force, here the cache of an earlier download.
TEST(OVDriverServerControllerSource, ReadsTheCopyInForceBeforeAnyLoad) {
    settings::test::TemporaryHome home;
    const fnd::Value groups(
        fnd::Array{fnd::Value{{"ClientBID", fnd::Value("firefox")}, {"Validate", fnd::Value(true)}}});
    const fnd::Value information{{OVDriverServerController::kAudioClientGroupKey, groups}};
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home.dataHome() + "/Orvo3D"));
    ASSERT_TRUE(
        fnd::FileSystem::writeAtomically(home.dataHome() + "/Orvo3D/OVDriverServerInfo.plist",
                                         *fnd::PropertyList::encode(information, fnd::PropertyList::Format::Xml)));
    const std::function<fnd::Value()> source = OVDriverServerController::audioClientGroupsSource();
    EXPECT_EQ(source(), groups);
    EXPECT_FALSE(OVDriverServerController::shared()->isFetching());
    EXPECT_EQ(OVDriverServerController::shared()->scheduledTimerCount(), 0);
}

} // namespace
