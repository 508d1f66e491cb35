/*
 * Exercises bundles against real files: the fixture builds a small bundle in a temporary folder
 * for each test and deletes it afterwards. It also clears the locale and bundle variables first
 * and restores them at the end, so results do not depend on the user's language. The tests then
 * set LANG or the bundle variable themselves to steer lookups. The code-loading tests need a real
 * shared library, so they copy the one that holds cos() into bundle folders.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <vector>

namespace fnd {
namespace {

// Has an integer value and no CFBundleVersion, so that the tests can read a value that is not a
// string and a key that is absent.
constexpr const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key><string>com.example.Helper</string>
	<key>CFBundleShortVersionString</key><string>2.1</string>
	<key>Channels</key><integer>8</integer>
</dict>
</plist>
)";

// A bundle in a temporary folder, with the locale variables under the test's control.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvo-bundle-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", Bundle::kBundleDirEnvironmentKey}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can
            // unset it again instead of leaving it empty.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        write("Info.plist", kInfo);
        write("Resources/headphones.plist", "<plist/>");
        write("Resources/Scripts/readusername.sh", "#!/bin/sh\n");
        write("Resources/fr.lproj/Intro.rtf", "bonjour");
        write("Resources/en.lproj/Localizable.strings",
              "/* Title of the main switch */\n\"Orvo ON\" = \"Orvo ON\";\n\"Only English\" = \"English only\";\n");
        // Packs several parser cases into one table: a byte-order mark, a line comment, a \U
        // escape, escaped quotes in a key, \n in a value and an entry of bare words.
        write("Resources/fr.lproj/Localizable.strings",
              "\xEF\xBB\xBF// translated\n\"Orvo ON\" = \"Orvo activ\\U00e9\";\n"
              "\"Volume \\\"Boost\\\"\" = \"Amplification\\n du volume\";\nbare = word;\n");
        write("Resources/fr.lproj/Alerts.strings", "\"OK\" = \"D'accord\";");
        // Has a word where the ';' belongs, so the whole table fails to parse, including the good
        // entry before it.
        write("Resources/de.lproj/Localizable.strings", "\"Orvo ON\" = \"Orvo AN\" broken");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }
    // Creates the parent folders as needed. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void write(const std::string& relative, const std::string& text) {
        const std::string path = root_ + "/" + relative;
        ASSERT_TRUE(FileSystem::createDirectories(Paths::deletingLastComponent(path)).ok());
        ASSERT_TRUE(FileSystem::writeAtomically(path, text).ok());
    }

    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(BundleTest, InfoValuesOfABundleByPath) {
    // The trailing slash is there on purpose: bundlePath() must come back without it.
    std::shared_ptr<const Bundle> bundle = Bundle::withPath(root_ + "/");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), root_);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.Helper");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(Bundle::kShortVersionKey).stringValue(), "2.1");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("Channels").intValue(), 8);
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey(Bundle::kVersionKey).isNull());
    EXPECT_EQ(bundle->builtInPlugInsPath(), root_ + "/PlugIns");

    EXPECT_EQ(Bundle::withPath(root_ + "/missing"), nullptr);
    // The Resources folder has no Info.plist of its own, which makes it a bundle with an empty
    // dictionary.
    const Bundle empty(root_ + "/Resources");
    EXPECT_TRUE(empty.infoDictionary().isDictionary());
    EXPECT_EQ(empty.bundleIdentifier(), "");
}

TEST_F(BundleTest, FindsResourcesWithoutLeavingTheBundle) {
    const Bundle bundle(root_);
    const std::string resources = root_ + "/Resources";
    EXPECT_EQ(bundle.pathForResource("headphones", "plist"), resources + "/headphones.plist");
    EXPECT_EQ(bundle.pathForResource("headphones.plist"), resources + "/headphones.plist");
    EXPECT_EQ(bundle.pathForResource("readusername", ".sh", "Scripts"), resources + "/Scripts/readusername.sh");
    EXPECT_EQ(bundle.pathForResource("Scripts"), resources + "/Scripts") << "folders are resources too";
    EXPECT_EQ(bundle.pathForResource("missing", "plist"), std::nullopt);
    // Info.plist does exist one level up, so nullopt here shows that leaving the folder is
    // refused, not that the file is missing.
    EXPECT_EQ(bundle.pathForResource("../Info", "plist"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("Info", "plist", ".."), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("passwd", "", "/etc"), std::nullopt);

    // Intro.rtf lies only in fr.lproj, and with the locale variables cleared French is not among
    // the folders tried.
    EXPECT_EQ(bundle.pathForResource("Intro", "rtf"), std::nullopt) << "English is preferred";
    // The same bundle object sees the change, because the preferred languages are asked for at
    // each lookup.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(bundle.pathForResource("Intro", "rtf"), resources + "/fr.lproj/Intro.rtf");
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
    setenv("LANG", "fr_FR.UTF-8", 1);
    const Bundle bundle(root_);
    // The table spells the last letter as \U00e9; the expected text has its two UTF-8 bytes, C3
    // A9.
    EXPECT_EQ(bundle.localizedString("Orvo ON"), "Orvo activ\xC3\xA9");
    EXPECT_EQ(bundle.localizedString("Volume \"Boost\""), "Amplification\n du volume");
    EXPECT_EQ(bundle.localizedString("bare"), "word");
    EXPECT_EQ(bundle.localizedString("Only English"), "English only") << "English backs up a missing translation";
    EXPECT_EQ(bundle.localizedString("Untranslated"), "Untranslated");
    EXPECT_EQ(bundle.localizedString("Untranslated", "Default"), "Default");
    EXPECT_EQ(bundle.localizedString("OK", "", "Alerts"), "D'accord");
    // A table name with a slash is not looked up, so the key comes back although fr.lproj has an
    // Alerts table with "OK".
    EXPECT_EQ(bundle.localizedString("OK", "", "../Alerts"), "OK");

    setenv("LANG", "de_DE.UTF-8", 1);
    // Must exist before the first German lookup: a table's parse error is logged once, when the
    // file is first read.
    LogCapture log;
    // The English value equals the key, so this result alone cannot tell the two fallbacks apart;
    // the log check shows that the German file was tried.
    EXPECT_EQ(bundle.localizedString("Orvo ON"), "Orvo ON") << "a broken table is skipped";
    EXPECT_TRUE(log.contains("de.lproj/Localizable.strings"));
}

TEST_F(BundleTest, MainBundleIsBesideTheProgramUnlessOverridden) {
    const std::string exeFolder = Paths::deletingLastComponent(Process::executablePath());
    const std::string prefix = Paths::deletingLastComponent(exeFolder);
    // SetUp has unset the bundle variable, so this is the location derived from the test program
    // itself.
    std::shared_ptr<const Bundle> main = Bundle::main();
    EXPECT_EQ(main->bundlePath(), prefix + "/share/orvo3d");
    EXPECT_EQ(main->builtInPlugInsPath(), prefix + "/lib/orvo3d");
    EXPECT_EQ(Bundle::main(), main) << "the same object while the location is the same";
    // Not each tree the test runs in has an Info.plist there, so these checks apply only when the
    // file exists.
    if (FileSystem::exists(main->bundlePath() + "/Info.plist")) {
        EXPECT_EQ(main->bundleIdentifier(), "com.lumentide.Orvo3D");
        EXPECT_FALSE(main->objectForInfoDictionaryKey(Bundle::kVersionKey).stringValue().empty());
    }

    // The new location makes main() build another bundle; the pointer taken above still holds the
    // old one.
    setenv(Bundle::kBundleDirEnvironmentKey, root_.c_str(), 1);
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.Helper");
    EXPECT_EQ(Bundle::main()->builtInPlugInsPath(), prefix + "/lib/orvo3d");
}

// A bundle whose code is a copy of the maths library: the Info names the library and, under "Factory", a symbol.
std::string codeInfo(const std::string& executable) {
    // The name goes into the XML as it is, so it must not contain characters such as '<' or '&'.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key><string>)" +
           executable + R"(</string>
	<key>Factory</key><string>cos</string>
	<key>Missing</key><string>no_such_symbol_here</string>
</dict>
</plist>
)";
}

TEST_F(BundleTest, LoadsItsOwnLibraryAndFindsTheSymbolItsInfoNames) {
    Dl_info where{};
    // std::cos is overloaded; the pointer's type picks the double version.
    double (*cosine)(double) = &std::cos;
    // dladdr tells which file the function was loaded from, so the test needs no fixed library
    // path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &where), 0);
    write("Code/Info.plist", codeInfo("libcode.so"));
    std::filesystem::copy_file(where.dli_fname, root_ + "/Code/libcode.so");
    auto bundle = Bundle::withPath(root_ + "/Code");
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->load());
    EXPECT_TRUE(bundle->load()) << "loaded once, the answer stays";
    void* factory = bundle->symbolForInfoDictionaryKey("Factory");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, bundle->symbol("cos"));
    // Two different ways to null: this key names a symbol the library lacks, while the next key is
    // not in the Info at all.
    EXPECT_EQ(bundle->symbolForInfoDictionaryKey("Missing"), nullptr);
    EXPECT_EQ(bundle->symbolForInfoDictionaryKey("NoSuchKey"), nullptr);
}

// Only a file directly in the bundle folder is code of the bundle.
TEST_F(BundleTest, LoadsNoCodeFromOutsideItsFolder) {
    Dl_info where{};
    double (*cosine)(double) = &std::cos;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &where), 0);
    std::filesystem::create_directories(root_ + "/sub");
    // A real library where "../libcode.so" would lead, so that case fails because of the name and
    // not for want of a file.
    std::filesystem::copy_file(where.dli_fname, root_ + "/libcode.so");
    std::filesystem::copy_file(where.dli_fname, root_ + "/sub/libcode.so");
    int n = 0;
    // The names with a slash, the empty name and "." are refused by their form; "absent.so" is a
    // valid name and fails because no such file exists.
    const std::vector<std::string> executables = {"../libcode.so", "sub/libcode.so", where.dli_fname, "", ".",
                                                  "absent.so"};
    for (const std::string& executable : executables) {
        // Each case gets its own folder, so the files written for one name cannot affect another.
        const std::string folder = "Bad" + std::to_string(n++);
        write(folder + "/Info.plist", codeInfo(executable));
        write(folder + "/sub/libcode.so", "not a library");
        auto bundle = Bundle::withPath(root_ + "/" + folder);
        ASSERT_TRUE(bundle);
        EXPECT_FALSE(bundle->load()) << executable;
        EXPECT_EQ(bundle->symbolForInfoDictionaryKey("Factory"), nullptr) << executable;
    }
    // A file that is not a library does not load either.
    write("Junk/Info.plist", codeInfo("libjunk.so"));
    // This one passes the name and file checks and is turned down by dlopen itself.
    write("Junk/libjunk.so", "not a library");
    EXPECT_FALSE(Bundle::withPath(root_ + "/Junk")->load());
}

} // namespace
} // namespace fnd
