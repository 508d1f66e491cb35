/*
 * Checks the desktop-entry text, the merging of a mimeapps.list and the registration of a scheme
 * handler that uses both. The first three tests compare strings in memory. The last one works on
 * real files under a home made for the test, and registers the same program twice to see that the
 * second run leaves the files in place.
 */
#include "platform/ipc/DesktopEntry.h"
#include "platform/ipc/MimeAppsList.h"
#include "platform/ipc/SchemeHandler.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ipc {
namespace {

// Compares whole Exec values, so that quoting, percent doubling and string escaping are checked in
// combination and not layer by layer.
TEST(DesktopEntry, ExecValuesQuoteWhatTheRulesReserve) {
    struct Case {
        std::vector<std::string> arguments;
        const char* exec;
    };
    // The expected strings carry C++ escaping on top of the file's own: four backslashes in the
    // source are two in the file, which a reader unescapes to one before it undoes the quoting. A
    // newline takes the other path: it forces quotes, gets no backslash there, and is turned into
    // \n by the string escaping alone.
    const Case cases[] = {
        {{"/opt/orvo3d/bin/orvo3d"}, "/opt/orvo3d/bin/orvo3d"},
        {{"/opt/Orvo 3D/orvo3d", "--flag"}, "\"/opt/Orvo 3D/orvo3d\" --flag"},
        {{"/bin/p", ""}, "/bin/p \"\""},
        {{"/bin/p", "100%"}, "/bin/p 100%%"},
        {{"/bin/p", "a;b", "$HOME", "`x`"}, "/bin/p \"a;b\" \"\\\\$HOME\" \"\\\\`x\\\\`\""},
        {{"/bin/p", "say \"hi\""}, "/bin/p \"say \\\\\"hi\\\\\"\""},
        {{"/bin/p", "back\\slash"}, "/bin/p \"back\\\\\\\\slash\""},
        {{"/bin/p", "two\nlines"}, "/bin/p \"two\\nlines\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        auto exec = DesktopEntry::execValue(c.arguments);
        ASSERT_TRUE(exec.ok()) << exec.error().localizedDescription();
        EXPECT_EQ(*exec, c.exec);
    }
    // The field code keeps its single percent sign and gets no quotes, unlike an argument with the
    // same text.
    EXPECT_EQ(DesktopEntry::execValue({"/bin/p"}, "%u").value(), "/bin/p %u");
    // In order: no program at all, a relative path, a bare name that would need a search path, and
    // a NUL byte. The explicit length 4 keeps that NUL in the string; without it the constructor
    // would stop before it.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{}, {"relative/p"}, {"p"}, {"/bin/p", std::string("nul\0", 4)}}) {
        EXPECT_FALSE(DesktopEntry::execValue(refused).ok());
    }
}

// The refused ids cover the empty one, leading dots, slashes, and blanks or newlines, which would
// break the name or the line it is written on.
TEST(DesktopEntry, IdentifiersAreFileNamesThatStayInTheirFolder) {
    for (const char* good : {"com.lumentide.Orvo3D", "a-b_c.1"}) {
        EXPECT_TRUE(DesktopEntry::checkIdentifier(good).ok()) << good;
    }
    for (const char* bad : {"", ".hidden", "..", "a/b", "../x", "a b", "a\nb"}) {
        EXPECT_FALSE(DesktopEntry::checkIdentifier(bad).ok()) << bad;
    }
}

// Merging works from text to text: the id is put first for its type under [Default Applications],
// and the other lines must come back byte for byte, comments and blank lines included.
TEST(MimeAppsList, MergesOneLineAndLeavesTheRestAlone) {
    const std::string type = "x-scheme-handler/ltorvo3d";
    const std::string id = "com.lumentide.Orvo3D.desktop";
    struct Case {
        const char* what;
        const char* before;
        const char* after;
    };
    // The fourth case starts with our id already listed, but second: it must move to the front
    // without appearing twice, while other.desktop is kept behind it. Its key also differs in
    // case, and the line is rewritten with the key as passed in.
    const Case cases[] = {
        {"empty file", "", "[Default Applications]\nx-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;\n"},
        {"other groups only", "[Added Associations]\ntext/plain=ed.desktop;\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;\n"},
        {"line added at the end of the group",
         "# mine\n[Default Applications]\ntext/html=web.desktop;\n\n[Removed Associations]\nimage/png=v.desktop;\n",
         "# mine\n[Default "
         "Applications]\ntext/html=web.desktop;\nx-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;\n"
         "\n[Removed Associations]\nimage/png=v.desktop;\n"},
        {"another handler stays second, any case of the key",
         "[Default Applications]\nX-Scheme-Handler/ltOrvo3D=other.desktop;com.lumentide.Orvo3D.desktop;\n",
         "[Default Applications]\nx-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;other.desktop;\n"},
        {"a key outside the group is not ours", "[Added Associations]\nx-scheme-handler/ltorvo3d=x.desktop;\n",
         "[Added Associations]\nx-scheme-handler/ltorvo3d=x.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string once = MimeAppsList::merged(c.before, type, id);
        EXPECT_EQ(once, c.after);
        // Feeding the result back in must be a fixed point, or each new registration would make
        // the list grow or change.
        EXPECT_EQ(MimeAppsList::merged(once, type, id), once) << "a second merge changes nothing";
    }
}

// Runs the whole registration: the entry file, the default in the list, a repeat that changes
// nothing, and two refusals.
TEST(SchemeHandler, WritesTheEntryAndTheDefaultOnce) {
    fnd::test::TemporaryHome home("orvo-ipc");
    const std::string list = home.configHome() + "/mimeapps.list";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home.configHome()).ok());
    // The list starts with a foreign default, so the later comparison shows that registration
    // merges into the file and does not overwrite it.
    ASSERT_TRUE(
        fnd::FileSystem::writeAtomically(list, std::string("[Default Applications]\ntext/html=w.desktop;\n")).ok());

    // The scheme is passed with a capital letter and expected in lower case in both files.
    ASSERT_TRUE(
        SchemeHandler::registerProgram("com.lumentide.Orvo3D", "Orvo 3D", "/opt/orvo3d/bin/orvo3d", "ltOrvo3D").ok());
    const std::string entry = home.dataHome() + "/applications/com.lumentide.Orvo3D.desktop";
    EXPECT_EQ(SchemeHandler::entryPath("com.lumentide.Orvo3D"), entry);
    EXPECT_EQ(fnd::FileSystem::readText(entry).value(),
              "[Desktop Entry]\nType=Application\nName=Orvo 3D\nExec=/opt/orvo3d/bin/orvo3d %u\nTerminal=false\n"
              "MimeType=x-scheme-handler/ltorvo3d;\n");
    EXPECT_EQ(
        fnd::FileSystem::readText(list).value(),
        "[Default Applications]\ntext/html=w.desktop;\nx-scheme-handler/ltorvo3d=com.lumentide.Orvo3D.desktop;\n");

    // Inode numbers tell whether a file was swapped for a new one. Equal numbers before and after
    // the repeat mean that no replacement took place, which equal contents alone would not show.
    struct stat first {};
    struct stat firstList {};
    ASSERT_EQ(stat(entry.c_str(), &first), 0);
    ASSERT_EQ(stat(list.c_str(), &firstList), 0);
    ASSERT_TRUE(
        SchemeHandler::registerProgram("com.lumentide.Orvo3D", "Orvo 3D", "/opt/orvo3d/bin/orvo3d", "ltOrvo3D").ok());
    struct stat second {};
    struct stat secondList {};
    ASSERT_EQ(stat(entry.c_str(), &second), 0);
    ASSERT_EQ(stat(list.c_str(), &secondList), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "an unchanged entry is not replaced";
    EXPECT_EQ(firstList.st_ino, secondList.st_ino) << "an unchanged list is not replaced";

    // A scheme with a trailing colon is refused, and so is an id that climbs out of the folder,
    // though the other arguments are well formed.
    EXPECT_FALSE(SchemeHandler::registerProgram("com.lumentide.Orvo3D", "Orvo 3D", "/bin/p", "javascript:").ok());
    EXPECT_FALSE(SchemeHandler::registerProgram("../evil", "Orvo 3D", "/bin/p", "ltorvo3d").ok());
}

} // namespace
} // namespace ipc
