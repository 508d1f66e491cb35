/*
 * Checks how folders are derived from environment variables, the bundle's name and user-dirs.dirs,
 * and how the lexical helpers treat slashes and dots. The environment tests share a fixture that
 * swaps HOME for a fresh temporary folder and clears the other variables, so they start from the
 * fallbacks whatever the machine has set. The table-driven tests write a small file or pass one
 * relative path per row and compare the answer. The join and lexical tests use no fixture, since
 * they read nothing but their arguments.
 */
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fnd {
namespace {

// Points HOME, TMPDIR and the XDG variables at a fresh temporary folder and puts everything back afterwards.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvo-paths-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* name :
             {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            // An empty optional records that the variable was not set at all, so that TearDown can
            // unset it again instead of leaving it set to an empty text.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        setenv("HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PathsTest, FoldersFollowTheEnvironmentAtEachCall) {
    EXPECT_EQ(Paths::home(), root_);
    EXPECT_EQ(Paths::applicationSupport(), root_ + "/.local/share/Orvo3D");
    EXPECT_EQ(Paths::caches(), root_ + "/.cache/Orvo3D");
    EXPECT_EQ(Paths::config(), root_ + "/.config/Orvo3D");
    EXPECT_EQ(Paths::music(), root_ + "/Music");
    EXPECT_EQ(Paths::temporary(), "/tmp");

    // The variables change between calls with no reset in between, so an answer remembered from
    // the block above would fail here. The slash at the end of "/data/" must not be doubled when
    // the name is appended.
    setenv("XDG_DATA_HOME", "/data/", 1);
    setenv("XDG_CACHE_HOME", "/cache", 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored, as the XDG rules say
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(Paths::applicationSupport(), "/data/Orvo3D");
    EXPECT_EQ(Paths::caches(), "/cache/Orvo3D");
    EXPECT_EQ(Paths::config(), root_ + "/.config/Orvo3D");
    EXPECT_EQ(Paths::temporary(), "/var/tmp");
}

TEST_F(PathsTest, ApplicationFolderIsNamedByTheBundleUnlessSet) {
    // The test program's bundle is the product's: its name without spaces is the folder the product always used.
    EXPECT_EQ(Paths::applicationName(), "Orvo3D");
    Paths::setApplicationName("Helper");
    EXPECT_EQ(Paths::config(), root_ + "/.config/Helper");
    Paths::setApplicationName("../outside"); // never a path: the executable's name stands in
    EXPECT_EQ(Paths::applicationName(), "orvo_foundation_tests");
    // The name is state of the whole process, which the fixture does not restore. Without this
    // return to the bundle's name, later tests in the same run would look for "Helper" folders.
    Paths::setApplicationName("");
    EXPECT_EQ(Paths::config(), root_ + "/.config/Orvo3D");
}

TEST_F(PathsTest, RuntimeFolderFallsBackToAPrivateFolder) {
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(*Paths::runtime(), "/run/user/4242");

    unsetenv("XDG_RUNTIME_DIR");
    // With the temporary folder inside root_, the fallback folder is made there and TearDown
    // removes it along with the rest.
    setenv("TMPDIR", root_.c_str(), 1);
    Expected<std::string> runtime = Paths::runtime();
    ASSERT_TRUE(runtime.ok()) << runtime.error().localizedDescription();
    EXPECT_EQ(runtime->rfind(root_ + "/", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(runtime->c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The second call finds the folder already made and must accept it, giving the same path.
    EXPECT_EQ(*Paths::runtime(), *runtime);

    // A folder that others can enter is not used.
    chmod(runtime->c_str(), 0755);
    EXPECT_FALSE(Paths::runtime().ok());
}

TEST_F(PathsTest, DesktopIsTheUserDirectoryElseTheHomeFoldersDesktop) {
    struct Case {
        const char* what;
        std::optional<std::string> file; // user-dirs.dirs; nullopt: none
        std::string expected;            // "~" stands for the home folder
    };
    // In the escaped quote row the file holds a backslash before the inner quote. Reading drops
    // that backslash and the final slash, which leaves /srv/d"x. No row creates the folder it
    // names, because the answer does not depend on the folder's existence.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "~/Desktop"},
        {"under home", "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "~/Schreibtisch"},
        {"absolute, escaped quote", "XDG_DESKTOP_DIR=\"/srv/d\\\"x/\"\n", "/srv/d\"x"},
        {"last line wins", "XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "~/B"},
        {"relative is not a path", "XDG_DESKTOP_DIR=\"Desk\"\n", "~/Desktop"},
        {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "~/Desktop"},
        {"$HOMEX is not $HOME", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", "~/Desktop"},
        {"unclosed quote", "XDG_DESKTOP_DIR=\"$HOME/D\n", "~/Desktop"},
        {"other folders only", "XDG_MUSIC_DIR=\"$HOME/M\"\n", "~/Desktop"},
    };
    std::filesystem::create_directories(root_ + "/.config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the row before, so that a row without a file really runs without
        // one; removing a missing file is no error.
        std::filesystem::remove(root_ + "/.config/user-dirs.dirs");
        if (c.file) {
            FILE* out = fopen((root_ + "/.config/user-dirs.dirs").c_str(), "w");
            ASSERT_NE(out, nullptr);
            fputs(c.file->c_str(), out);
            fclose(out);
        }
        // "~/B" loses its first character and becomes root_ + "/B", while "/srv/d\"x" is compared
        // as it stands.
        std::string expected = c.expected[0] == '~' ? root_ + c.expected.substr(1) : c.expected;
        EXPECT_EQ(Paths::desktop(), expected);
    }

    // XDG_CONFIG_HOME says where the file is.
    std::filesystem::create_directories(root_ + "/elsewhere");
    // The file left in .config by the last row has only a music entry, so "Bureau" can come from
    // this file alone.
    FILE* out = fopen((root_ + "/elsewhere/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", out);
    fclose(out);
    setenv("XDG_CONFIG_HOME", (root_ + "/elsewhere").c_str(), 1);
    EXPECT_EQ(Paths::desktop(), root_ + "/Bureau");
}

TEST_F(PathsTest, MusicFolderIsTheUserDirectoryOnlyWhenItIsAFolderOtherThanHome) {
    struct Case {
        const char* what;
        std::optional<std::string> file;     // user-dirs.dirs; nullopt: none
        std::vector<std::string> folders;    // made under the home folder first
        std::optional<std::string> expected; // "~" stands for the home folder
    };
    // A usable entry settles the answer even when its folder is missing, so "Gone" gives none
    // although Music exists. A relative entry counts as no entry and falls back to Music. The
    // "$HOME/." row shows that comparing the text with HOME is not enough to recognise the home
    // folder.
    const std::vector<Case> cases = {
        {"no file, ~/Music exists", std::nullopt, {"Music"}, "~/Music"},
        {"no file, no ~/Music", std::nullopt, {}, std::nullopt},
        {"no entry: ~/Music", "XDG_DESKTOP_DIR=\"$HOME/D\"\n", {"Music"}, "~/Music"},
        {"under home", "XDG_MUSIC_DIR=\"$HOME/Musik/\"\n", {"Musik", "Music"}, "~/Musik"},
        {"absolute", "XDG_MUSIC_DIR=\"~/abs\"\n", {"abs"}, "~/abs"}, // "~/" is written out below
        {"named but missing: none, not ~/Music", "XDG_MUSIC_DIR=\"$HOME/Gone\"\n", {"Music"}, std::nullopt},
        {"the home folder itself", "XDG_MUSIC_DIR=\"$HOME/\"\n", {"Music"}, std::nullopt},
        {"the home folder by another name", "XDG_MUSIC_DIR=\"$HOME/.\"\n", {"Music"}, std::nullopt},
        {"a file, not a folder", "XDG_MUSIC_DIR=\"$HOME/.config/user-dirs.dirs\"\n", {"Music"}, std::nullopt},
        {"relative is not a path", "XDG_MUSIC_DIR=\"Music\"\n", {"Music"}, "~/Music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* made : {"Music", "Musik", "abs"}) {
            // Folders of earlier rows must go: the first row makes Music, and the second expects
            // none because Music is absent.
            std::filesystem::remove_all(root_ + "/" + made);
        }
        std::filesystem::create_directories(root_ + "/.config");
        std::filesystem::remove(root_ + "/.config/user-dirs.dirs");
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directories(root_ + "/" + folder);
        }
        if (c.file) {
            std::string text = *c.file;
            if (size_t tilde = text.find("\"~/"); tilde != std::string::npos) {
                // The match starts at the quote, so tilde + 1 is the "~" itself. Replacing that
                // one character turns "~/abs" into root_ + "/abs", an absolute path that does not
                // pass through $HOME.
                text.replace(tilde + 1, 1, root_);
            }
            FILE* out = fopen((root_ + "/.config/user-dirs.dirs").c_str(), "w");
            ASSERT_NE(out, nullptr);
            fputs(text.c_str(), out);
            fclose(out);
        }
        std::optional<std::string> expected = c.expected;
        if (expected && (*expected)[0] == '~') {
            expected = root_ + expected->substr(1);
        }
        // Optionals are compared whole, so a row expecting none fails on any path, even an empty
        // one.
        EXPECT_EQ(Paths::userMusicFolder(), expected);
    }
}

TEST(Paths, JoinStaysInsideItsBase) {
    struct Case {
        const char* relative;
        const char* expected; // nullptr: refused
    };
    // What counts is the depth after each component: "a/../b" goes 1, 0, 1 and stays inside, while
    // "a/../../x" reaches -1 and is refused. "../base/x" is refused although it would come back to
    // the base, and "..hidden" is an ordinary name that merely begins with two dots.
    const Case cases[] = {
        {"a/b.plist", "/base/a/b.plist"},
        {"./a//b/", "/base/a/b"},
        {"a/../b", "/base/b"},
        {"", "/base"},
        {"..", nullptr},
        {"../base/x", nullptr},
        {"a/../../x", nullptr},
        {"a/b/../../../x", nullptr},
        {"/etc/passwd", nullptr},
        {"..hidden", "/base/..hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        Expected<std::string> joined = Paths::join("/base/", c.relative);
        if (c.expected) {
            ASSERT_TRUE(joined.ok());
            EXPECT_EQ(*joined, c.expected);
        } else {
            EXPECT_FALSE(joined.ok());
        }
    }
    // The length is given because a view made from the bare literal would end at the NUL and pass
    // just "a", which is a valid path.
    EXPECT_FALSE(Paths::join("/base", std::string_view("a\0b", 3)).ok());
}

TEST(Paths, LexicalHelpers) {
    EXPECT_EQ(Paths::lastComponent("/a/b/take.wav"), "take.wav");
    EXPECT_EQ(Paths::lastComponent("/a/b/"), "b");
    // The root has no component below it, so it answers itself.
    EXPECT_EQ(Paths::lastComponent("/"), "/");
    EXPECT_EQ(Paths::deletingLastComponent("/a/b/take.wav"), "/a/b");
    EXPECT_EQ(Paths::deletingLastComponent("/take.wav"), "/");
    EXPECT_EQ(Paths::extension("/a/b.c/take.WAV"), "WAV");
    // The dot in the folder "b.c" does not count, since only the last component is searched.
    EXPECT_EQ(Paths::extension("/a/b.c/take"), "");
    EXPECT_EQ(Paths::extension("/a/.hidden"), "");
    // Only the last extension goes, so ".tar" stays.
    EXPECT_EQ(Paths::deletingExtension("/a/take.tar.gz"), "/a/take.tar");
    EXPECT_EQ(Paths::deletingExtension("/a.d/take"), "/a.d/take");
}

} // namespace
} // namespace fnd
