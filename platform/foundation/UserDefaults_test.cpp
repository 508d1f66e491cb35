/*
 * Exercises a defaults domain from the outside: values go in through setters, and what comes back
 * is checked through the getters, the notification and log side effects, and the property list
 * file on disk. Tests built on the fixture work under its own temporary home, so a path computed
 * by the fixture can be compared with the one the domain reports. Behaviour between processes is
 * tested by starting this same program again with a filter that picks one disabled test, with an
 * environment variable carrying that test's argument. The parent then waits for the child's exit
 * before reading what it saved.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that a variable set
// with setenv just before reaches the child.
extern char** environ;

namespace fnd {
namespace {

// Carries the suite name to the child test, which stops at its first assertion when the variable
// is unset.
constexpr const char* kChildSuiteVariable = "ORVO_TEST_DEFAULTS_CHILD_SUITE";
constexpr const char* kWriterVariable = "ORVO_TEST_DEFAULTS_WRITER";
// Shared by the writing child and the checking parent: two writers with 100 keys each must leave
// 200 keys in the file.
constexpr int kWriterKeys = 100;

// Sets an environment variable for the length of a scope and puts the earlier state back. The
// environment belongs to the whole process, so nested scopes must end in reverse order, as local
// objects do. The name is kept as a pointer and must outlive the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the variable.
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            // A variable that was unset has to be removed again; setting it to an empty string
            // would make getenv return non-null.
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    // Empty optional means the variable did not exist, which differs from existing with an empty
    // value.
    std::optional<std::string> previous_;
};

class UserDefaultsTest : public ::testing::Test {
protected:
    std::string folder() const { return home_.configHome() + "/Orvo3D"; }
    std::string fileOf(const std::string& suite) const { return folder() + "/" + suite + ".plist"; }

    // A file that cannot be read or parsed becomes a null value, so a comparison with the expected
    // dictionary fails normally instead of dereferencing an error.
    Value fileContents(const std::string& suite) const {
        Expected<Value> contents = PropertyList::readFile(fileOf(suite));
        return contents ? *contents : Value();
    }

    // Starts this test program again, running only the tests matching `filter`, with one variable set.
    static pid_t spawnSelf(const std::string& filter, const char* variable, const std::string& value) {
        // Must be in place before posix_spawn reads environ. The child gets its own copy, so
        // restoring the variable on return does not reach it.
        ScopedEnvironment childVariable(variable, value);
        // The child resolves this path itself before it executes, while it is still an image of
        // this program. The strings are non-const locals because argv needs pointers to mutable
        // characters.
        std::string program = "/proc/self/exe";
        std::string filterArgument = "--gtest_filter=" + filter;
        // The child tests carry the DISABLED_ prefix so an ordinary run skips them; without this
        // flag the filter would match them but run nothing.
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filterArgument.data(), alsoDisabled.data(), nullptr};
        pid_t pid = 0;
        // posix_spawn returns an error number rather than setting errno, so zero is the only
        // success; failure becomes -1, which waitFor() rejects.
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    }

    // Returns the exit status, or -1 when the spawn failed, the wait failed or a signal ended the
    // child, so comparing with 0 covers them together. The check on pid comes first because
    // waitpid would take -1 as a request for whichever child ends next.
    static int waitFor(pid_t pid) {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs this test program again as a helper program would: it changes the suite and exits without synchronizing.
    static int runChild(const std::string& suite) {
        // Blocks until the child is gone, so what it saved while exiting is on disk when this
        // returns.
        return waitFor(spawnSelf("UserDefaultsChild.*", kChildSuiteVariable, suite));
    }

    // A fixture member outlives the test body, so defaults objects local to a test are destroyed,
    // and do their last save, while the home still exists.
    test::TemporaryHome home_{"orvo-defaults"};
};

// The second process of SeesWhatAnotherProcessSaved; it does nothing on its own.
TEST(UserDefaultsChild, DISABLED_ChangesTheSuiteAndExits) {
    const char* suite = std::getenv(kChildSuiteVariable);
    ASSERT_NE(suite, nullptr);
    UserDefaults defaults(suite);
    defaults.setString("FromHelper", "written by the helper");
    // Conflicts on purpose with the 1 that the parent holds unsaved for the same key.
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
        // The bytes 0 and 255 show that binary data survives a text format.
        defaults.setData("AccessToken", Data{0, 1, 255});
        defaults.setDate("ModalAlertShown", Date(757382400));
        defaults.setArray("MusicPlayerOrderList", *list.asArray());
        defaults.setDictionary("ASelectedCollectionIdentifier", *dictionary.asDictionary());
        defaults.setObject("Removed", Value(1));
        defaults.removeObject("Removed");
        EXPECT_TRUE(defaults.synchronize());
    }
    const std::string text = *FileSystem::readText(fileOf("com.lumentide.Orvo3DHelper"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);

    // The earlier object went away with its scope, so this one has no live state to share and must
    // get its values from the file.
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
    // Nine keys were set and one removed, and nothing is registered, which leaves eight.
    EXPECT_EQ(again.dictionaryRepresentation().size(), 8u);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerWhatIsNotStored) {
    UserDefaults defaults("registered");
    defaults.registerDefaults(Value{{"Volume", Value(0.5)}, {"Enabled", Value("YES")}, {"Count", Value(42)}});
    // A second registration adds to the first: the checks below still find Volume, Enabled and
    // Count next to Name.
    defaults.registerDefaults(Value{{"Name", Value("Orvo")}});

    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.5);
    EXPECT_TRUE(defaults.boolForKey("Enabled"));
    EXPECT_EQ(defaults.stringForKey("Count"), "42");
    EXPECT_EQ(defaults.stringForKey("Name"), "Orvo");
    EXPECT_EQ(defaults.stringForKey("Missing"), std::nullopt);
    // A value of another type counts as absent here: a string is not turned into an array.
    EXPECT_EQ(defaults.arrayForKey("Name"), std::nullopt);
    EXPECT_FALSE(defaults.boolForKey("Missing"));

    defaults.setDouble("Volume", 0.8);
    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.8);
    EXPECT_EQ(defaults.dictionaryRepresentation().at("Volume"), Value(0.8));
    // Removing the stored 0.8 uncovers the registered 0.5 again; removal does not touch
    // registrations.
    defaults.removeObject("Volume");
    EXPECT_EQ(defaults.doubleForKey("Volume"), 0.5);

    defaults.setBool("Stored", true);
    ASSERT_TRUE(defaults.synchronize());
    // Only the stored key is in the file, although four others are registered.
    EXPECT_EQ(fileContents("registered"), (Value{{"Stored", Value(true)}}));
}

TEST_F(UserDefaultsTest, RegisteringReadStoresTheDefaultOnce) {
    UserDefaults defaults("registering");
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownPlayListDeleteAlert", Value(false)), Value(false));
    // The first call stored false, and a stored false counts as a value, so the fallback true is
    // ignored.
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownPlayListDeleteAlert", Value(true)), Value(false));
    defaults.setBool("ShownMusicDeleteAlert", true);
    EXPECT_EQ(defaults.objectRegisteringDefault("ShownMusicDeleteAlert", Value(false)), Value(true));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("registering"),
              (Value{{"ShownPlayListDeleteAlert", Value(false)}, {"ShownMusicDeleteAlert", Value(true)}}));
}

TEST_F(UserDefaultsTest, ChangesAreSavedSoonAndTogether) {
    // Created before the defaults object so that the delayed save is timed by the manual clock and
    // no real waiting is needed.
    ScopedManualClock clock;
    UserDefaults defaults("coalesced");
    defaults.setBool("A", true);
    defaults.setInteger("B", 2);
    clock->advance(UserDefaults::kSaveDelay / 2);
    // At half the delay, 0.5 of 1.0, nothing is written; the second half reaches 1.0 and both
    // changes land in one file.
    EXPECT_FALSE(FileSystem::exists(defaults.path()));
    clock->advance(UserDefaults::kSaveDelay / 2);
    EXPECT_EQ(fileContents("coalesced"), (Value{{"A", Value(true)}, {"B", Value(2)}}));
}

TEST_F(UserDefaultsTest, SeesWhatAnotherProcessSaved) {
    UserDefaults defaults("com.lumentide.shared");
    defaults.setString("Mine", "not saved yet");
    defaults.setInteger("Shared", 1);
    // This read happens before the child runs, so finding the key afterwards proves that a later
    // read picks up the changed file.
    EXPECT_TRUE(defaults.object("FromHelper").isNull());

    ASSERT_EQ(runChild("com.lumentide.shared"), 0);

    EXPECT_EQ(defaults.stringForKey("FromHelper"), "written by the helper");
    // Changes not yet saved here stay over what the other process saved.
    EXPECT_EQ(defaults.stringForKey("Mine"), "not saved yet");
    // The child saved 2, but the 1 set here is still unsaved and wins, both in this read and in
    // the file after synchronize().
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
    // One entry means the damaged file was renamed, not copied, and its text is checked below to
    // be unchanged.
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
    // Setting A, removing A and storing B give three posts; the last call finds B present, changes
    // nothing and posts nothing. The count is read without waiting, so posts must arrive before
    // the changing call returns.
    EXPECT_EQ(posts, 3);
}

TEST_F(UserDefaultsTest, ValuesWithoutAStoredFormAreRefused) {
    UserDefaults defaults("refused");
    defaults.setInteger("List", 1);
    LogCapture log;
    // The null sits inside the array, so this is a refusal and not a removal: the earlier 1 stays
    // and one line is logged.
    defaults.setObject("List", Value(Array{Value(1), Value()}));
    EXPECT_EQ(defaults.object("List"), Value(1));
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(UserDefaultsTest, DomainNamesThatAreNotFileNamesStayInMemory) {
    LogCapture log;
    UserDefaults defaults("../escape");
    EXPECT_TRUE(defaults.path().empty());
    defaults.setBool("A", true);
    // A domain kept in memory because of its name synchronizes successfully, unlike one whose file
    // could not be read, which reports false.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(defaults.boolForKey("A"));
    // This is where the name would lead if it were joined to the folder: one level up.
    EXPECT_FALSE(FileSystem::exists(home_.configHome() + "/escape.plist"));
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheMainBundleIdentifierUnlessSet) {
    // The shared object lives as long as the process, so one left by an earlier test, with an
    // earlier home, has to go first.
    UserDefaults::resetStandardUserDefaults();
    std::shared_ptr<UserDefaults> standard = UserDefaults::standardUserDefaults();
    // The test program's bundle is the product's, so the product's files stay exactly where they were.
    EXPECT_EQ(standard->domain(), "com.lumentide.Orvo3D");
    EXPECT_EQ(standard->path(), home_.configHome() + "/Orvo3D/com.lumentide.Orvo3D.plist");
    EXPECT_EQ(standard.get(), UserDefaults::standardUserDefaults().get());
    EXPECT_EQ(UserDefaults().domain(), "com.lumentide.Orvo3D");

    UserDefaults::setStandardDomain("com.example.helper");
    // Setting the name does not alter an existing shared object; the reset makes the next call
    // build one with the new name.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->domain(), "com.example.helper");
    EXPECT_EQ(UserDefaults().domain(), "com.example.helper");
    // The chosen domain is process-wide too, so it is returned to the bundle's before other tests
    // run.
    UserDefaults::setStandardDomain("");
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->domain(), "com.lumentide.Orvo3D");
    UserDefaults::resetStandardUserDefaults();
}

// Puts four kinds of unreadable thing where the domain file belongs and checks that each is
// untouched. A plain blocking open of the pipe would hang without a writer, and reading the linked
// device would never end.
TEST_F(UserDefaultsTest, FilesThatCannotBeReadAreLeftAloneAndTheDomainStaysInMemory) {
    ASSERT_TRUE(FileSystem::createDirectories(folder()).ok());
    const struct {
        const char* suite;
        std::function<bool(const std::string&)> place;
    } cases[] = {
        {"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
        {"folder", [](const std::string& path) { return FileSystem::createDirectories(path).ok(); }},
        {"too-large",
         [](const std::string& path) {
             // Starts as a valid property list and is then extended with zero bytes to 16777217,
             // one byte over the limit, so size is the reason it is not read.
             return FileSystem::writeAtomically(path, std::string_view("<plist><dict/></plist>")).ok() &&
                    truncate(path.c_str(), static_cast<off_t>(UserDefaults::kReadLimit) + 1) == 0;
         }},
    };
    for (const auto& c : cases) {
        const std::string path = fileOf(c.suite);
        ASSERT_TRUE(c.place(path)) << c.suite;
        struct stat before {};
        // lstat looks at the entry itself; stat would follow the device link and miss the link
        // being replaced.
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        LogCapture log;
        {
            // The inner scope ends before the second lstat, so a save attempted when the object
            // goes away is covered by the checks as well.
            UserDefaults defaults(c.suite);
            EXPECT_TRUE(defaults.object("Key").isNull()) << c.suite;
            EXPECT_TRUE(defaults.setString("Key", "kept in memory"));
            EXPECT_EQ(defaults.stringForKey("Key"), "kept in memory") << c.suite;
            EXPECT_FALSE(defaults.synchronize()) << c.suite;
            EXPECT_EQ(defaults.stringForKey("Key"), "kept in memory") << c.suite;
        }
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0) << c.suite;
        // An atomic save renames a new file into place, which would show up as a different inode
        // even with the same size and mode.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.suite;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.suite;
        EXPECT_EQ(after.st_size, before.st_size) << c.suite;
        // Reading, setting, synchronizing and destroying the object together log one line, not one
        // for each attempt.
        EXPECT_EQ(log.entries().size(), 1u) << c.suite;
    }
    EXPECT_EQ(FileSystem::list(folder())->size(), 4u); // nothing moved aside, nothing added
}

TEST_F(UserDefaultsTest, ALinkToTheUsersOwnFileIsFollowedAndLeftoverTemporariesGo) {
    ASSERT_TRUE(FileSystem::createDirectories(folder()).ok());
    const std::string dotfiles = home_.file("dotfiles");
    ASSERT_TRUE(FileSystem::createDirectories(dotfiles).ok());
    const std::string target = dotfiles + "/orvo.plist";
    ASSERT_TRUE(
        FileSystem::writeAtomically(target, *PropertyList::encode(Value{{"Kept", Value("from the link")}},
                                                                  PropertyList::Format::Xml))
            .ok());
    // The domain's path is a link to a regular file in another folder, so the atomic replacement
    // has to happen beside the target.
    ASSERT_EQ(symlink(target.c_str(), fileOf("linked").c_str()), 0);
    // What a save killed before its rename leaves, beside a damaged copy kept on purpose.
    ASSERT_TRUE(FileSystem::writeAtomically(target + ".Ab12Cd", std::string_view("half")).ok());
    ASSERT_TRUE(FileSystem::writeAtomically(target + ".corrupt-20261215-080000", std::string_view("x")).ok());

    {
        UserDefaults defaults("linked");
        EXPECT_EQ(defaults.stringForKey("Kept"), "from the link");
        EXPECT_TRUE(defaults.setString("Added", "saved through the link"));
        EXPECT_TRUE(defaults.synchronize());
    }
    struct stat link {};
    ASSERT_EQ(lstat(fileOf("linked").c_str(), &link), 0);
    // Renaming onto the link's own path would have turned it into a regular file and left the
    // target stale.
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    Expected<Value> saved = PropertyList::readFile(target);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ((*saved)["Added"], Value("saved through the link"));
    EXPECT_EQ((*saved)["Kept"], Value("from the link"));
    // The leftover and the damaged copy both begin with the target's name, so the cleanup has to
    // tell them apart by suffix.
    EXPECT_FALSE(FileSystem::exists(target + ".Ab12Cd"));
    EXPECT_TRUE(FileSystem::exists(target + ".corrupt-20261215-080000"));
}

TEST_F(UserDefaultsTest, ValuesThatCannotBeSavedAreRefusedAndBlockNothing) {
    UserDefaults defaults("nul");
    LogCapture log;
    // The explicit length keeps the NUL inside the view; built from the literal alone it would
    // stop at "a" and be accepted.
    EXPECT_FALSE(defaults.setString("Bad", std::string_view("a\0b", 3)));
    // A lone 0xE9 byte opens a multi-byte UTF-8 sequence that never follows.
    EXPECT_FALSE(defaults.setString("NotUtf8", "caf\xe9"));
    EXPECT_FALSE(defaults.setObject(std::string_view("Key\0", 4), Value(1)));
    // The bad string is one level down, so the check has to descend into containers.
    EXPECT_FALSE(defaults.setArray("Nested", Array{Value("ok"), Value(std::string("x\0", 2))}));
    EXPECT_EQ(log.entries().size(), 4u);
    EXPECT_TRUE(defaults.object("Bad").isNull());
    EXPECT_TRUE(defaults.setString("Good", "fine"));
    // Succeeds because the four refused values never entered the domain.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents("nul"), (Value{{"Good", Value("fine")}}));
}

// One of the processes of TwoProcessesWritingOneDomainLoseNoKeys; it does nothing on its own.
TEST(UserDefaultsWriter, DISABLED_SavesItsKeysOneByOne) {
    const char* name = std::getenv(kWriterVariable);
    ASSERT_NE(name, nullptr);
    UserDefaults defaults("contended");
    for (int i = 0; i < kWriterKeys; ++i) {
        defaults.setInteger(std::string(name) + "-" + std::to_string(i), i);
        // Saving after each key gives 100 separate rounds of lock, read, merge and write, and so
        // many chances to overlap with the other writer.
        EXPECT_TRUE(defaults.synchronize());
    }
}

TEST_F(UserDefaultsTest, TwoProcessesWritingOneDomainLoseNoKeys) {
    const pid_t first = spawnSelf("UserDefaultsWriter.*", kWriterVariable, "first");
    // Both are started before either is waited for; waiting in between would run them one after
    // the other and test no contention.
    const pid_t second = spawnSelf("UserDefaultsWriter.*", kWriterVariable, "second");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);
    const Value contents = fileContents("contended");
    // The size check rules out extra keys, and the loop then checks each name and number, from
    // first-0 to second-99.
    EXPECT_EQ(contents.size(), 2u * kWriterKeys);
    for (const char* name : {"first", "second"}) {
        for (int i = 0; i < kWriterKeys; ++i) {
            EXPECT_EQ(contents[std::string(name) + "-" + std::to_string(i)], Value(i)) << name << i;
        }
    }
}

} // namespace
} // namespace fnd
