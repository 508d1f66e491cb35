#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace fnd {
namespace {

constexpr const char* kChildSuiteVariable = "ORVO_TEST_DEFAULTS_CHILD_SUITE";

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class UserDefaultsTest : public ::testing::Test {
protected:
    UserDefaultsTest()
        : home_(makeFolder()), homeVariable_("HOME", home_), configVariable_("XDG_CONFIG_HOME", home_ + "/config") {}
    ~UserDefaultsTest() override { FileSystem::remove(home_); }

    static std::string makeFolder() {
        char folder[] = "/tmp/orvo-defaults-XXXXXX";
        return mkdtemp(folder) ? folder : "";
    }

    std::string folder() const { return home_ + "/config/Orvo3D"; }
    std::string fileOf(const std::string& suite) const { return folder() + "/" + suite + ".plist"; }

    Value fileContents(const std::string& suite) const {
        Expected<Value> contents = PropertyList::readFile(fileOf(suite));
        return contents ? *contents : Value();
    }

    // Runs this test program again as a helper program would: it changes the suite and exits without synchronizing.
    static int runChild(const std::string& suite) {
        ScopedEnvironment childSuite(kChildSuiteVariable, suite);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=UserDefaultsChild.*";
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string home_;
    ScopedEnvironment homeVariable_;
    ScopedEnvironment configVariable_;
};

// The second process of SeesWhatAnotherProcessSaved; it does nothing on its own.
TEST(UserDefaultsChild, DISABLED_ChangesTheSuiteAndExits) {
    const char* suite = std::getenv(kChildSuiteVariable);
    ASSERT_NE(suite, nullptr);
    UserDefaults defaults(suite);
    defaults.setString("FromHelper", "written by the helper");
    defaults.setInteger("Shared", 2);
    // Leaving through exit() skips this object's destructor: only the save at exit can store the values.
    std::exit(0);
}

TEST_F(UserDefaultsTest, ValuesPersistAcrossInstances) {
    const Value list(Array{Value("a"), Value(2)});
    const Value dictionary{{"CollectionType", Value(0)}, {"Identifier", Value("All Songs")}};
    {
        UserDefaults defaults("com.lumentide.Orvo3DHelper");
        EXPECT_EQ(defaults.path(), fileOf("com.lumentide.Orvo3DHelper"));
        defaults.setBool("KeepHelperRunningState", true);
        defaults.setInteger("HideDeviceAttempt", -3);
        defaults.setDouble("CachedVolume", 0.75);
        defaults.setString("SystemUserId", "Ünïcødé ☃");
        defaults.setData("AccessToken", Data{0, 1, 255});
        defaults.setDate("ModalAlertShown", Date(757382400));
        defaults.setArray("MusicPlayerOrderList", *list.asArray());
        defaults.setDictionary("ASelectedCollectionIdentifier", *dictionary.asDictionary());
        defaults.setObject("Removed", Value(1));
        defaults.removeObject("Removed");
        EXPECT_TRUE(defaults.synchronize());
    }
    const std::string text = *FileSystem::readText(fileOf("com.lumentide.Orvo3DHelper"));
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);

    UserDefaults again("com.lumentide.Orvo3DHelper");
    EXPECT_TRUE(again.boolForKey("KeepHelperRunningState"));
    EXPECT_EQ(again.integerForKey("HideDeviceAttempt"), -3);
    EXPECT_EQ(again.doubleForKey("CachedVolume"), 0.75);
    EXPECT_EQ(again.stringForKey("SystemUserId"), "Ünïcødé ☃");
    EXPECT_EQ(again.dataForKey("AccessToken"), (Data{0, 1, 255}));
    EXPECT_EQ(again.dateForKey("ModalAlertShown"), Date(757382400));
    EXPECT_EQ(again.arrayForKey("MusicPlayerOrderList"), *list.asArray());
    EXPECT_EQ(again.dictionaryForKey("ASelectedCollectionIdentifier"), *dictionary.asDictionary());
    EXPECT_TRUE(again.object("Removed").isNull());
    EXPECT_EQ(again.dictionaryRepresentation().size(), 8u);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerWhatIsNotStored) {
    UserDefaults defaults("registered");
    defaults.registerDefaults(Value{{"Volume", Value(0.5)}, {"Enabled", Value("YES")}, {"Count", Value(42)}});
    defaults.registerDefaults(Value{{"Name", Value("Orvo")}});

    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.5);
    EXPECT_TRUE(defaults.boolForKey("Enabled"));
    EXPECT_EQ(defaults.stringForKey("Count"), "42");
    EXPECT_EQ(defaults.stringForKey("Name"), "Orvo");
    EXPECT_EQ(defaults.stringForKey("Missing"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("Name"), std::nullopt);
    EXPECT_FALSE(defaults.boolForKey("Missing"));

    defaults.setDouble("Volume", 0.8);
    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.8);
    EXPECT_EQ(defaults.dictionaryRepresentation().at("Volume"), Value(0.8));
    defaults.removeObject("Volume");
    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.5);

    defaults.setBool("Stored", true);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("registered"), (Value{{"Stored", Value(true)}}));
}

TEST_F(UserDefaultsTest, RegisteringReadStoresTheDefaultOnce) {
    UserDefaults defaults("registering");
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownPlayListDeleteAlert", Value(false)), Value(false));
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownPlayListDeleteAlert", Value(true)), Value(false));
    defaults.setBool("ShownMusicDeleteAlert", true);
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownMusicDeleteAlert", Value(false)), Value(true));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("registering"),
              (Value{{"ShownPlayListDeleteAlert", Value(false)}, {"ShownMusicDeleteAlert", Value(true)}}));
}

TEST_F(UserDefaultsTest, ChangesAreSavedSoonAndTogether) {
    ScopedManualClock clock;
    UserDefaults defaults("coalesced");
    defaults.setBool("A", true);
    defaults.setInteger("B", 2);
    clock->advance(UserDefaults::kSaveDelay / 2);
    EXPECT_FALSE(FileSystem::exists(defaults.path()));
    clock->advance(UserDefaults::kSaveDelay / 2);
    EXPECT_EQ(fileContents("coalesced"), (Value{{"A", Value(true)}, {"B", Value(2)}}));
}

TEST_F(UserDefaultsTest, SeesWhatAnotherProcessSaved) {
    UserDefaults defaults("com.lumentide.shared");
    defaults.setString("Mine", "not saved yet");
    defaults.setInteger("Shared", 1);
    EXPECT_TRUE(defaults.object("FromHelper").isNull());

    ASSERT_EQ(runChild("com.lumentide.shared"), 0);

    EXPECT_EQ(defaults.stringForKey("FromHelper"), "written by the helper");
    // Changes not yet saved here stay over what the other process saved.
    EXPECT_EQ(defaults.stringForKey("Mine"), "not saved yet");
    EXPECT_EQ(defaults.integerForKey("Shared"), 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("com.lumentide.shared"), (Value{{"FromHelper", Value("written by the helper")},
                                                           {"Mine", Value("not saved yet")},
                                                           {"Shared", Value(1)}}));
}

TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndTheDomainStartsEmpty) {
    ASSERT_TRUE(FileSystem::createDirectories(folder()).ok());
    ASSERT_TRUE(FileSystem::writeAtomically(fileOf("damaged"), std::string_view("<plist><dict><key>x")).ok());
    LogCapture log;

    UserDefaults defaults("damaged");
    EXPECT_TRUE(defaults.object("x").isNull());
    EXPECT_TRUE(log.contains("moved it to"));
    const std::vector<std::string> names = *FileSystem::list(folder());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("damaged.plist.corrupt-", 0), 0u) << names[0];
    EXPECT_EQ(*FileSystem::readText(folder() + "/" + names[0]), "<plist><dict><key>x");

    defaults.setString("x", "fresh");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("damaged"), (Value{{"x", Value("fresh")}}));
}

TEST_F(UserDefaultsTest, ChangesPostTheDidChangeNotification) {
    UserDefaults defaults("notified");
    int posts = 0;
    auto observation =
        NotificationCenter::defaultCenter().addObserver(UserDefaults::kDidChangeNotification, &defaults, nullptr,
                                                        [&](const NotificationCenter::Notification&) { ++posts; });
    defaults.setBool("A", true);
    defaults.removeObject("A");
    defaults.objectRegisteringDefault("B", Value(1));
    defaults.objectRegisteringDefault("B", Value(2));
    EXPECT_EQ(posts, 3);
}

TEST_F(UserDefaultsTest, ValuesWithoutAStoredFormAreRefused) {
    UserDefaults defaults("refused");
    defaults.setInteger("List", 1);
    LogCapture log;
    defaults.setObject("List", Value(Array{Value(1), Value()}));
    EXPECT_EQ(defaults.object("List"), Value(1));
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(UserDefaultsTest, DomainNamesThatAreNotFileNamesStayInMemory) {
    LogCapture log;
    UserDefaults defaults("../escape");
    EXPECT_TRUE(defaults.path().empty());
    defaults.setBool("A", true);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.boolForKey("A"));
    EXPECT_FALSE(FileSystem::exists(home_ + "/config/escape.plist"));
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheMainBundleIdentifier) {
    UserDefaults::resetStandardUserDefaults();
    std::shared_ptr<UserDefaults> standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard->domain(), UserDefaults::kDefaultDomain);
    EXPECT_EQ(standard.get(), UserDefaults::standardUserDefaults().get());
    EXPECT_EQ(UserDefaults().domain(), UserDefaults::kDefaultDomain);
    UserDefaults::resetStandardUserDefaults();
}

} // namespace
} // namespace fnd
