/*
 * Tests how device clients become rows, at two levels. The first fixture hands one made-up
 * application and client straight to generateAudioClientForRunningApp on a generator with device
 * id 0, so that the rules alone decide the result. The second registers clients with a driver
 * device, lets generateAudioClientList read them back and resolves their processes in a fixture
 * process tree. Both levels depend on process-wide state, the standard user defaults and, for the
 * driver fixture, the notification centre. Each SetUp therefore resets the defaults, and the
 * driver fixture's TearDown removes its observer.
 */
#include "app/volume/OVAudioClientListGenerator.h"

#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVAudioClientGroupRules.h"
#include "app/volume/testsupport/VolumeTestWorld.h"
#include "driver/testsupport/DriverTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/testsupport/BusServiceThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using sys::test::applicationScope;
using volumetest::VolumeTestWorld;

constexpr const char* kNotifications = OVAudioClientGroupRules::kNotificationsGroup;

// The process id is the same for every application made here and is not added to the fixture's
// world, so the tests can tell these applications apart by id and name only.
sys::RunningApplication app(const std::string& id, const std::string& name) {
    sys::RunningApplication application;
    application.processIdentifier = 4000;
    application.bundleIdentifier = id;
    application.localizedName = name;
    return application;
}

fnd::Value rule(std::initializer_list<std::pair<const std::string, fnd::Value>> entries) {
    return fnd::Value(entries);
}

class RecordingDelegate : public OVAudioClientListGeneratorDelegate {
public:
    // A row without an id is recorded as an empty string, so added.size() still counts every call.
    void willAddAudioClient(OVAudioClient& client) override { added.push_back(client.clientID().value_or("")); }
    void didUpdateClientList() override { ++updates; }
    std::vector<std::string> added;
    int updates = 0;
};

// The rules alone, on a generator whose device has no clients.
class GroupingRulesTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::UserDefaults::resetStandardUserDefaults(); }

    // Builds a new generator on each call, so no rules carry over from one case to the next. The
    // command becomes the cmd of the parent process info, which ParentProcessName is matched
    // against; the default "player" is what lets groupByCommand match below.
    std::shared_ptr<OVAudioClient> rowFor(const fnd::Value& rules, const sys::RunningApplication& application,
                                          std::optional<std::string> clientBundle = std::nullopt,
                                          std::string command = "player") {
        OVAudioClientListGenerator generator(0, world.workspace());
        generator.setClientsGroupMap(rules);
        OVAudioDeviceClient client;
        client.bundleId = std::move(clientBundle);
        return generator.generateAudioClientForRunningApp(application, client, OVProcessInfo{command, 900});
    }

    settings::test::TemporaryHome home;
    VolumeTestWorld world;
};

TEST_F(GroupingRulesTest, RulesDecideRowsInOrder) {
    // A matching rule with Validate false yields no row itself but does not end the search: alone
    // it leaves nothing, while followed by groupByCommand the row "first" still comes out.
    const fnd::Value excludePlayer =
        rule({{"AppBID", fnd::Value("org.example.Player")}, {"Validate", fnd::Value(false)}});
    const fnd::Value groupByCommand = rule({{"ParentProcessName", fnd::Value("player")},
                                            {"Validate", fnd::Value(true)},
                                            {"IsGroup", fnd::Value(true)},
                                            {"GroupID", fnd::Value("first")},
                                            {"GroupName", fnd::Value("First")}});
    // Has neither IsGroup nor GroupName, so its row takes the id "second" from the rule, the name
    // "Player" from the application and category 1.
    const fnd::Value secondByName =
        rule({{"AppName", fnd::Value("Player")}, {"Validate", fnd::Value(true)}, {"GroupID", fnd::Value("second")}});
    // Matches on the client's own bundle id, not the application's. With GroupID and GroupName
    // both absent, id and name fall back to the application's name "Player", not to
    // "org.example.Player".
    const fnd::Value unnamedGroup = rule({{"ClientBID", fnd::Value("org.example.Helper")},
                                          {"Validate", fnd::Value(true)},
                                          {"IsGroup", fnd::Value(true)}});
    struct Case {
        const char* what;
        fnd::Value rules;
        std::optional<std::string> clientBundle;
        const char* id;   // nullptr: no row
        const char* name; //
        // 0 for rows made by IsGroup rules, 1 for the others. The 0 of the case without a row is a
        // filler that is not compared.
        uint64_t category;
    };
    // For "the first matching rule wins" both rules fit, one by the command "player" and one by
    // the name "Player", so only their order in the array can decide for "first".
    const Case cases[] = {
        {"excluded, nothing later", fnd::Array{excludePlayer}, std::nullopt, nullptr, nullptr, 0},
        {"excluded, a later rule makes the row", fnd::Array{excludePlayer, groupByCommand}, std::nullopt, "first",
         "First", 0},
        {"the first matching rule wins", fnd::Array{groupByCommand, secondByName}, std::nullopt, "first", "First", 0},
        {"no name: the application's", fnd::Array{secondByName}, std::nullopt, "second", "Player", 1},
        {"a group without a name is named after the application", fnd::Array{unnamedGroup},
         std::string("org.example.Helper"), "Player", "Player", 0},
        {"no rule: the application's own row", fnd::Array{}, std::nullopt, "Player", "Player", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = rowFor(c.rules, app("org.example.Player", "Player"), c.clientBundle);
        // Compares presence before any access, so that the lines after the continue can
        // dereference the row. A mismatch leaves the whole test, and the remaining cases do not
        // run.
        ASSERT_EQ(row != nullptr, c.id != nullptr);
        if (!row) {
            continue;
        }
        EXPECT_EQ(row->clientID(), c.id);
        EXPECT_EQ(row->clientName(), c.name);
        EXPECT_EQ(row->category(), c.category);
        EXPECT_EQ(row->volumeLevel(), 100.0);
    }
    // The row id is the application's name, as in the last case above, whereas unique id and icon
    // come from the application id. Two applications of one name would therefore share a row id
    // but differ in unique id.
    const auto own = rowFor(fnd::Value::array(), app("org.example.Player", "Player"));
    EXPECT_EQ(own->clientUniqueID(), "org.example.Player") << "the memory keys on the application id";
    EXPECT_EQ(own->clientIcon(), "org.example.Player");
    EXPECT_FALSE(own->clientDescription());
}

TEST_F(GroupingRulesTest, NotificationGroupShowsOnlyWhileNotificationSoundsAreControlled) {
    // Linux keeps at most 15 characters of a command name, hence "canberra-gtk-pl" here against
    // the full "canberra-gtk-play" in the application.
    const fnd::Value rules = fnd::Array{rule({{"ParentProcessName", fnd::Value("canberra-gtk-pl")},
                                              {"Validate", fnd::Value(true)},
                                              {"IsGroup", fnd::Value(true)},
                                              {"GroupID", fnd::Value(kNotifications)},
                                              {"GroupName", fnd::Value(kNotifications)}})};
    const auto sender = app("canberra-gtk-play", "canberra-gtk-play");
    // Rules and sender stay the same on both sides of the switch, so this default alone separates
    // no row from the group row.
    OVDefaults::sharedDefaults()->setSupportsNotificationSoundControlWithShouldShow(false);
    EXPECT_FALSE(rowFor(rules, sender, std::nullopt, "canberra-gtk-pl"));
    // Named after the group itself, the default row is kept out too.
    EXPECT_FALSE(rowFor(fnd::Value::array(), app("", kNotifications)));

    OVDefaults::sharedDefaults()->setSupportsNotificationSoundControlWithShouldShow(true);
    const auto row = rowFor(rules, sender, std::nullopt, "canberra-gtk-pl");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->category(), OVAudioClient::Group);
    EXPECT_EQ(row->clientDescription(), kNotifications);
    EXPECT_FALSE(row->clientIcon());
}

TEST_F(GroupingRulesTest, DynamicNamesComeFromARunningApplicationNamedByOneWord) {
    // Both names occur as words in "Editor Preview Helper", so each would qualify; Editor is added
    // first and has to win, giving the row its name and its icon.
    world.addRunningApplication(3000, "org.example.Editor", "Editor");
    world.addRunningApplication(3001, "org.example.Other", "Helper");
    const fnd::Value rules = fnd::Array{rule({{"AppBID", fnd::Value("org.example.Preview")},
                                              {"Validate", fnd::Value(true)},
                                              {"GroupID", fnd::Value("preview")},
                                              {"GenerateDynamicGroupName", fnd::Value(true)}})};
    const auto row = rowFor(rules, app("org.example.Preview", "Editor Preview Helper"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->clientName(), "Editor") << "the first running application in the system's order";
    EXPECT_EQ(row->clientIcon(), "org.example.Editor");

    // An empty application name has no word that could match a running application, and the row
    // falls back to the application id as its name.
    const auto unnamed = rowFor(rules, app("org.example.Preview", ""));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->clientName(), "org.example.Preview");
}

// The real driver lists the clients; the process table and the running applications are the fixture's.
class GeneratorOnDriverTest : public drivertest::DriverTest {
protected:
    // Notification sounds are switched on here because, with the setting off, the canberra process
    // would get no row and the expected row count would not hold.
    void SetUp() override {
        DriverTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVDefaults::sharedDefaults()->setSupportsNotificationSoundControlWithShouldShow(true);
        // The climb from a renderer goes 1002, 1001, 1000 within this one scope. Only 1000 has a
        // running application, so both renderers end up in its row.
        const std::string browser = applicationScope("org.example.Browser", 1000);
        // The braces hold pid, parent pid, command and scope; the two strings after them also
        // register a running application under that pid.
        world.addProcess({1000, VolumeTestWorld::kShell, "browser", browser}, "org.example.Browser", "Browser");
        world.addProcess({1001, 1000, "zygote", browser});
        world.addProcess({1002, 1001, "renderer", browser});
        world.addProcess({1003, 1001, "renderer", browser});
        // Two applications started by the user's service manager, each in its own scope.
        world.addProcess(
            {1100, VolumeTestWorld::kServiceManager, "player", applicationScope("org.example.Player", 1100)},
            "org.example.Player", "Player");
        world.addProcess(
            {1200, VolumeTestWorld::kServiceManager, "recorder", applicationScope("org.example.Recorder", 1200)},
            "org.example.Recorder", "Recorder");
        // Two unrelated applications of one name.
        world.addProcess({1300, 1, "tool-a", ""}, "org.one.Tool", "Tool");
        world.addProcess({1400, 1, "tool-b", ""}, "org.two.Tool", "Tool");
        world.addProcess({1500, VolumeTestWorld::kServiceManager, "canberra-gtk-pl", ""}, "canberra-gtk-play",
                         "canberra-gtk-play");
        // A process without a running application.
        world.addProcess({1600, VolumeTestWorld::kServiceManager, "daemon", ""});
        // The null sender subscribes to the notices of every row, which is needed because the rows
        // do not exist yet. The fixture itself is the key by which TearDown removes the observer.
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, OVAudioClient::kDidUpdateRelatedClientsNotification, nullptr, [this](const auto& notification) {
                const auto* added = notification.userInfo.find(OVAudioClient::kRelatedClientsAddedKey);
                // -1 marks a notice without added clients, so such a notice would still count
                // towards the total.
                relatedPids.push_back(added ? static_cast<int>((*added)[0]["cpid"].intValue()) : -1);
            });
    }
    void TearDown() override {
        // The callback captures this fixture; left registered, it would be called on a destroyed
        // object by the next test that adds a client to a row.
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        DriverTest::TearDown();
    }

    // Indexes the rows by id. A duplicate id makes emplace return false, which is reported as a
    // failure while the map keeps the earlier row.
    std::map<std::string, std::shared_ptr<OVAudioClient>> rowsById(OVAudioClientList& list) {
        std::map<std::string, std::shared_ptr<OVAudioClient>> rows;
        for (const auto& row : list.audioClientList()) {
            EXPECT_TRUE(rows.emplace(row->clientID().value_or(""), row).second) << "row ids are unique";
        }
        return rows;
    }
    // Sorted, because the clients stand in the order they were added: Browser holds 1002, 1003,
    // 1000.
    std::vector<int32_t> pidsOf(const OVAudioClient& row) {
        std::vector<int32_t> pids;
        for (const auto& client : row.relatedClients()) {
            pids.push_back(client->processId);
        }
        std::sort(pids.begin(), pids.end());
        return pids;
    }

    settings::test::TemporaryHome home;
    VolumeTestWorld world;
    std::vector<int> relatedPids;
};

TEST_F(GeneratorOnDriverTest, FoldsProcessesIntoTheirApplicationsAndGroupsSystemSounds) {
    // The renderers are registered before 1000, so the Browser row has to be created from a child
    // process and still carry the application's identity.
    for (int32_t pid : {1002, 1003, 1000, 1100, 1200, 1300, 1400, 1500, 1600}) {
        ASSERT_NE(host().addClient(device(), pid, pid == 1500 ? "" : "client." + std::to_string(pid)), 0u);
    }
    OVAudioClientListGenerator generator(device(), world.workspace());
    RecordingDelegate delegate;
    generator.setDelegate(&delegate);
    // Delegate and rules must be in place before the generation, which announces new rows and
    // applies the rules while it runs.
    generator.setClientsGroupMap(OVAudioClientGroupRules::audioClientGroups());
    const auto list = generator.generateAudioClientList();
    auto rows = rowsById(*list);

    // Nine clients give five rows: three fold into Browser, two into Tool, and Player, Recorder
    // and the notification group hold one each. That makes eight; 1600 has no running application
    // and gets no row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(pidsOf(*rows.at("Browser")), (std::vector<int32_t>{1000, 1002, 1003})) << "renderers fold in";
    EXPECT_EQ(pidsOf(*rows.at("Player")), (std::vector<int32_t>{1100}));
    EXPECT_EQ(pidsOf(*rows.at("Recorder")), (std::vector<int32_t>{1200}))
        << "applications below the service manager stay apart";
    // The row id comes from the application's name, so org.one.Tool and org.two.Tool meet in
    // "Tool" although their processes are unrelated.
    EXPECT_EQ(pidsOf(*rows.at("Tool")), (std::vector<int32_t>{1300, 1400})) << "one name, one row";
    EXPECT_EQ(pidsOf(*rows.at(kNotifications)), (std::vector<int32_t>{1500}));
    EXPECT_EQ(rows.at(kNotifications)->category(), OVAudioClient::Group);

    // The first related client is 1002, the first one registered with the device.
    const auto& renderer = rows.at("Browser")->relatedClients().front();
    EXPECT_EQ(renderer->bundleId, "client.1002");
    EXPECT_EQ(renderer->clientName, "1002");
    ASSERT_TRUE(renderer->parentProcessInfo);
    // The info describes process 1000, where the climb ended: cmd is that process's own command,
    // while processId is the id of its parent, the shell.
    EXPECT_EQ(renderer->parentProcessInfo->cmd, "browser");
    EXPECT_EQ(renderer->parentProcessInfo->processId, VolumeTestWorld::kShell);

    EXPECT_EQ(delegate.added.size(), 5u) << "once per new row";
    EXPECT_EQ(relatedPids.size(), 8u) << "one related-clients notice per device client";
    EXPECT_FALSE(list->hasSorted()) << "the user of the list sorts it";
}

TEST_F(GeneratorOnDriverTest, ListensForClientListChangesOnTheMainQueue) {
    OVAudioClientListGenerator generator(device(), world.workspace());
    RecordingDelegate delegate;
    generator.setDelegate(&delegate);
    EXPECT_EQ(generator.generateAudioClientList()->audioClientList().size(), 0u);
    // Added after the listener was installed by the generator's constructor, so the device has a
    // change to report.
    ASSERT_NE(host().addClient(device(), 1100, "org.example.Player"), 0u);
    host().flush();
    // The delegate is called on the main thread, so the main queue must be pumped for the notice
    // to arrive. The condition asks for more than zero updates and does not fix how many notices
    // one change brings.
    ASSERT_TRUE(sys::test::pumpMainUntil([&] { return delegate.updates > 0; }));
    // The notice carries no rows; a new generation is what picks up the added client.
    EXPECT_EQ(generator.generateAudioClientList()->audioClientList().size(), 1u);
}

} // namespace
