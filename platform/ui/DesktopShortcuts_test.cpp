/*
 * Checks what DesktopShortcuts reads from GNOME settings, a KDE shortcuts file and a property
 * list, and how it follows later changes to them. Each reading test fills a Sources value with
 * fixtures under a temporary home, builds a DesktopShortcuts from it and compares the snapshot
 * with expected entries. The change tests then write through GSettings, another process or a file
 * rename, wait until a new snapshot shows the change, and count the notices posted. Environment
 * variables and the settings back end belong to the whole process, so the fixture and the writer
 * helper set them up or put them back around each test.
 */
#include "platform/ui/DesktopShortcuts.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/KeyCodes.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>

namespace ui {

// Has to stand in ui itself: the test library finds it through the namespace of DesktopShortcut,
// and such a lookup does not see the unnamed namespace below. The stream goes back to decimal
// after the flags, so numbers printed later are not in hex.
void PrintTo(const DesktopShortcut& s, std::ostream* out) {
    *out << "{" << s.id << ", key " << s.keyCode << ", flags 0x" << std::hex << s.modifiers << std::dec
         << (s.isCapture ? ", capture}" : "}");
}

namespace {

// The expectations below use these names for the desktop's modifiers as they come out of reading:
// Ctrl or Primary is Command, Super or Meta is Control, and Alt is Option.
constexpr uint32_t kCmd = DesktopModifiers::kCommand, kOpt = DesktopModifiers::kOption,
                   kCtl = DesktopModifiers::kControl, kShift = DesktopModifiers::kShift;

// GNOME's schemas as far as the shortcuts go; mutter's is left out to stand for a schema that is not installed.
constexpr const char* kSchemas = R"(<schemalist>
  <schema id="org.gnome.desktop.wm.keybindings" path="/org/gnome/desktop/wm/keybindings/">
    <key name="close" type="as"><default>['&lt;Alt&gt;F4']</default></key>
    <key name="switch-to-workspace-1" type="as"><default>['&lt;Super&gt;Home', '&lt;Super&gt;1']</default></key>
    <key name="minimize" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
    <key name="show-screenshot-ui" type="as"><default>['&lt;Shift&gt;&lt;Super&gt;s']</default></key>
    <key name="show-screen-recording-ui" type="as"><default>['&lt;Ctrl&gt;&lt;Shift&gt;&lt;Alt&gt;r']</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="terminal" type="as"><default>['&lt;Primary&gt;&lt;Alt&gt;t']</default></key>
    <key name="screenshot-clip" type="s"><default>'&lt;Primary&gt;&lt;Shift&gt;F11'</default></key>
    <key name="volume-step" type="i"><default>6</default></key>
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="binding" type="s"><default>''</default></key>
    <key name="name" type="s"><default>''</default></key>
  </schema>
</schemalist>
)";

// The writer tests and the gsettings tool both address this schema, so it has to match the id in
// kSchemas.
constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
// The custom-keybinding schema has no path of its own, so each instance is told apart by a path
// such as this one, with a slash at both ends.
constexpr const char* kCustomPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

class DesktopShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GSettings keeps values in this process only, so no test reads or writes the machine's settings.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // A layout named in the machine's environment must not decide which key a symbol stands
        // for.
        unsetenv("XKB_DEFAULT_LAYOUT");
        unsetenv("XKB_DEFAULT_VARIANT");
    }

    // Writes the schema text into the temporary home, compiles it there and returns the folder for
    // Sources::schemaDirectory. The checks are EXPECT because ASSERT can only be used in functions
    // returning void; the folder therefore comes back even when a step failed, with the failure
    // recorded.
    std::string compiledSchemas() {
        const std::string folder = home_.file("schemas");
        EXPECT_TRUE(fnd::FileSystem::createDirectories(folder).ok());
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(folder + "/fixture.gschema.xml", kSchemas).ok());
        fnd::Process::Options options;
        // With --strict a mistake in the schema text fails the compilation instead of leaving out
        // the faulty part.
        options.arguments = {"glib-compile-schemas", "--strict", folder};
        options.timeout = 120;
        const auto result = fnd::Process::run(options);
        EXPECT_TRUE(result && result->succeeded()) << (result ? result->standardError : "not started");
        return folder;
    }

    // Counts the change notices of one DesktopShortcuts.
    std::shared_ptr<fnd::NotificationCenter::Observation> countNotices(const DesktopShortcuts& shortcuts) {
        // Only notices posted for this very object are counted. The count lives in the fixture, so
        // the callback must not outlast the test; callers hold the returned observation in a local
        // variable while they count.
        return fnd::NotificationCenter::defaultCenter().addObserver(
            kDesktopShortcutsDidChangeNotification, &shortcuts, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { ++notices_; });
    }

    fnd::test::TemporaryHome home_{"orvo-desktop-shortcuts"};
    int notices_ = 0;
};

// Writes values the way the desktop's settings tools do, into the same (memory) back end, and puts them back after.
class SettingsWriter {
public:
    // Looks the schema up in the given folder only. The path stays null for a schema that fixes
    // its own and is required for the custom-keybinding schema, which has none. Passing no back
    // end picks the process's default one, which is how these writes reach the object under test.
    SettingsWriter(const std::string& folder, const char* schemaId, const char* path = nullptr) {
        source_ = g_settings_schema_source_new_from_directory(folder.c_str(), nullptr, TRUE, nullptr);
        GSettingsSchema* schema = g_settings_schema_source_lookup(source_, schemaId, FALSE);
        settings_ = g_settings_new_full(schema, nullptr, path);
        // The settings object holds its own reference to the schema, so the one from the lookup is
        // given back here.
        g_settings_schema_unref(schema);
    }
    // The memory back end lives as long as the process, so values left behind would replace the
    // schema defaults that later tests expect. The reset needs the settings object and so comes
    // before its release; a key written twice is simply reset twice.
    ~SettingsWriter() {
        for (const std::string& key : written_) {
            g_settings_reset(settings_, key.c_str());
        }
        g_object_unref(settings_);
        g_settings_schema_source_unref(source_);
    }
    void setList(const char* key, std::vector<const char*> values) {
        // GSettings finds the end of the list by a null pointer. The vector is taken by value, so
        // the caller's list does not get this extra element.
        values.push_back(nullptr);
        g_settings_set_strv(settings_, key, values.data());
        written_.emplace_back(key);
    }
    void setString(const char* key, const char* value) {
        g_settings_set_string(settings_, key, value);
        written_.emplace_back(key);
    }
    void setInt(const char* key, int value) {
        g_settings_set_int(settings_, key, value);
        written_.emplace_back(key);
    }

private:
    GSettingsSchemaSource* source_;
    GSettings* settings_;
    std::vector<std::string> written_;
};

// Covers both value types, a single string and a list of strings, and what yields no entry: the
// empty "minimize" list, the integer "volume-step" and the empty list of custom commands.
TEST_F(DesktopShortcutsTest, GnomeSchemasGiveTheirBindingsWithCapturesMarked) {
    DesktopShortcuts::Sources sources;
    sources.gnome = true;
    sources.schemaDirectory = compiledSchemas();
    sources.layout = "us";
    DesktopShortcuts shortcuts(sources);

    // Order counts in this comparison: schemas come as window manager, shell, media keys, and keys
    // by name within each, so "screenshot-clip" precedes "terminal" although the schema text has
    // them the other way round. A list with two bindings gives two entries with the same id, in
    // list order.
    const std::vector<DesktopShortcut> expected = {
        {"org.gnome.desktop.wm.keybindings/close", KeyCodes::kF4, kOpt, false},
        {"org.gnome.desktop.wm.keybindings/switch-to-workspace-1", KeyCodes::kHome, kCtl, false},
        {"org.gnome.desktop.wm.keybindings/switch-to-workspace-1", KeyCodes::k1, kCtl, false},
        {"org.gnome.shell.keybindings/show-screen-recording-ui", KeyCodes::kR, kCmd | kShift | kOpt, true},
        {"org.gnome.shell.keybindings/show-screenshot-ui", KeyCodes::kS, kShift | kCtl, true},
        {"org.gnome.settings-daemon.plugins.media-keys/screenshot-clip", KeyCodes::kF11, kCmd | kShift, true},
        {"org.gnome.settings-daemon.plugins.media-keys/terminal", KeyCodes::kT, kCmd | kOpt, false},
    };
    const auto snapshot = shortcuts.snapshot();
    EXPECT_EQ(snapshot->shortcuts(), expected);
    EXPECT_TRUE(snapshot->containsCapture(KeyCodes::kS, kShift | kCtl));
    EXPECT_TRUE(snapshot->contains(KeyCodes::kT, kCmd | kOpt));
    // The terminal shortcut is in the general lookup but not in the capture one, so the two lists
    // must stay separate.
    EXPECT_FALSE(snapshot->containsCapture(KeyCodes::kT, kCmd | kOpt));
}

// GSettings ends the program when asked to open a schema that is not installed, so each one has to
// be looked up before use. The log capture is made first so that it sees what is written during
// reading.
TEST_F(DesktopShortcutsTest, WithoutSchemasNothingIsReadAndNothingEnds) {
    fnd::LogCapture log;
    const std::string empty = home_.file("no-schemas");
    ASSERT_TRUE(fnd::FileSystem::createDirectories(empty).ok());
    DesktopShortcuts::Sources sources;
    sources.gnome = true;
    sources.schemaDirectory = empty;
    DesktopShortcuts shortcuts(sources);
    EXPECT_TRUE(shortcuts.snapshot()->isEmpty());
    EXPECT_TRUE(log.contains("no schemas"));
}

// A null desktop stands for an unset variable, which must give the same result as an empty one.
TEST_F(DesktopShortcutsTest, TheSessionsDesktopChoosesTheSources) {
    struct Case {
        const char* desktop;
        bool gnome;
        bool kde;
    };
    // XDG_CURRENT_DESKTOP is a list separated by colons, so "ubuntu:GNOME" has to match by its
    // second part.
    const Case cases[] = {
        {"GNOME", true, false}, {"ubuntu:GNOME", true, false}, {"KDE", false, true}, {"XFCE", false, false},
        {"", false, false},     {nullptr, false, false},
    };
    for (const Case& c : cases) {
        if (c.desktop) {
            setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
        const DesktopShortcuts::Sources sources = DesktopShortcuts::Sources::forSession();
        EXPECT_EQ(sources.gnome, c.gnome) << (c.desktop ? c.desktop : "unset");
        // The KDE file is expected under the configuration home of the temporary home; for the
        // other desktops the path stays empty.
        EXPECT_EQ(sources.kdeFile, c.kde ? home_.configHome() + "/kglobalshortcutsrc" : "")
            << (c.desktop ? c.desktop : "unset");
        EXPECT_TRUE(sources.schemaDirectory.empty() && sources.propertyListFile.empty());
    }
    // The variable would otherwise stay set for later tests in this process.
    unsetenv("XDG_CURRENT_DESKTOP");
}

// Changes reach the snapshot through the settings' own change signal, the user's own commands included; a change
// that leaves the shortcuts as they were posts nothing.
TEST_F(DesktopShortcutsTest, GnomeChangesAreReadAgainAndNoticed) {
    DesktopShortcuts::Sources sources;
    sources.gnome = true;
    sources.schemaDirectory = compiledSchemas();
    sources.layout = "us";
    DesktopShortcuts shortcuts(sources);
    const auto observation = countNotices(shortcuts);
    // Held across the changes to show that reading again makes a new snapshot and leaves this one
    // as it was.
    const auto before = shortcuts.snapshot();

    SettingsWriter mediaKeys(sources.schemaDirectory, kMediaKeys);
    // An integer key in a watched schema: its change leaves the shortcuts equal, so together with
    // the "terminal" write below it must bring the count to 1, not 2.
    mediaKeys.setInt("volume-step", 3);
    mediaKeys.setList("terminal", {"<Super>t"});
    // The new snapshot comes some time after the write, so the test waits for it. Super+t replaces
    // Primary+Alt+t, which means Control+T appears and Command+Option+T goes.
    ASSERT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->contains(KeyCodes::kT, kCtl); }));
    EXPECT_FALSE(shortcuts.snapshot()->contains(KeyCodes::kT, kCmd | kOpt));
    EXPECT_TRUE(before->contains(KeyCodes::kT, kCmd | kOpt)) << "a snapshot never changes";
    EXPECT_EQ(notices_, 1);

    SettingsWriter custom(sources.schemaDirectory, "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
                          kCustomPath);
    // The binding is written before its path is listed, so it is already there when the list is
    // read.
    custom.setString("binding", "<Primary><Alt>m");
    // The second element lacks the slashes that a settings path must begin and end with. It has to
    // be passed over without keeping the first from being read.
    mediaKeys.setList("custom-keybindings", {kCustomPath, "not a path"});
    ASSERT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->contains(KeyCodes::kM, kCmd | kOpt); }));
    // Custom commands follow the shortcuts of the schemas, and their id carries the path because
    // they share one schema.
    EXPECT_EQ(shortcuts.snapshot()->shortcuts().back().id, std::string("custom-keybinding:") + kCustomPath);

    // This time the list of paths stays the same, so the change is seen only if the settings at
    // each custom path are watched as well.
    custom.setString("binding", "<Super>m");
    ASSERT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->contains(KeyCodes::kM, kCtl); }));
    EXPECT_FALSE(shortcuts.snapshot()->contains(KeyCodes::kM, kCmd | kOpt));
}

// On a desktop the settings service writes, and the change reaches us on a GLib thread of its own; it must still
// come to the main run loop. A settings tool in another process writes here, through the service on a private bus.
TEST_F(DesktopShortcutsTest, ChangesWrittenByAnotherProgramArrive) {
    constexpr const char* kService = "/usr/libexec/dconf-service";
    if (!fnd::FileSystem::exists(kService)) {
        GTEST_SKIP() << "the desktop's settings service is not installed";
    }
    fnd::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start());
    const std::string runtime = home_.file("runtime");
    // A runtime directory is meant for its user alone, hence mode 0700.
    ASSERT_TRUE(fnd::FileSystem::createDirectories(runtime, 0700).ok());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "dconf", 1);
    // GSettings picks its default back end once per process, at the first request. The three
    // variables above must therefore be set before this call, and an earlier test that used the
    // memory back end makes the choice final.
    if (std::string(G_OBJECT_TYPE_NAME(g_settings_backend_get_default())) != "DConfSettingsBackend") {
        GTEST_SKIP() << "this process chose its settings back end before; the test runs alone under ctest";
    }
    // The settings client's own bus connection ends the program with SIGTERM when its bus closes, as GLib's session
    // connections do; this bus closes at the end of the test while the test program goes on.
    std::signal(SIGTERM, SIG_IGN);
    // The service is started directly and not left to bus activation, so the test holds a handle
    // with which to stop it at the end.
    fnd::Process::Options serviceOptions;
    serviceOptions.arguments = {kService};
    serviceOptions.timeout = 300;
    const auto service = fnd::Process::launch(serviceOptions, [](const fnd::Process::Result&) {});
    ASSERT_TRUE(service);

    DesktopShortcuts::Sources sources;
    sources.gnome = true;
    sources.schemaDirectory = compiledSchemas();
    sources.layout = "us";
    DesktopShortcuts shortcuts(sources);
    const auto observation = countNotices(shortcuts);
    // Checks the schema default before the tool runs, so that the later Control+T can only come
    // from its write.
    ASSERT_TRUE(shortcuts.snapshot()->contains(KeyCodes::kT, kCmd | kOpt));

    fnd::Process::Options tool;
    tool.arguments = {"gsettings", "set", kMediaKeys, "terminal", "['<Super>t']"};
    // The gsettings tool looks for schemas in the installed folders; this variable adds the
    // compiled fixture.
    tool.environment = {{"GSETTINGS_SCHEMA_DIR", sources.schemaDirectory}};
    tool.timeout = 120;
    const auto written = fnd::Process::run(tool);
    ASSERT_TRUE(written && written->succeeded()) << (written ? written->standardError : "not started");

    // EXPECT and not ASSERT, so that a failure here still goes on to stop the service.
    EXPECT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->contains(KeyCodes::kT, kCtl); }));
    EXPECT_EQ(notices_, 1);
    (*service)->terminate();
    (*service)->waitUntilExit();
}

// The KDE file: several active combinations, "none", names of components, and the screenshot tool under its group
// names of both file versions.
constexpr const char* kKdeFile = R"([kwin]
Window Close=Alt+F4,Alt+F4,Close Window
Switch to Desktop 1=Ctrl+F1\tMeta+1,Ctrl+F1,Switch to Desktop 1
Show Desktop=none,Meta+D,Peek at Desktop
_k_friendly_name=KWin

[org.kde.konsole.desktop]
_launch=Ctrl+Alt+T,Ctrl+Alt+T,Konsole
_k_friendly_name=Konsole

[org.kde.spectacle.desktop]
RectangularRegionScreenShot=Meta+Shift+S,Meta+Shift+Print,Capture Rectangular Region

[services][org.kde.spectacle.desktop]
ActiveWindowScreenShot=Meta+Alt+S
)";

// Each value holds the active combinations, the default and a label, and only the first field
// counts: "Show Desktop" is "none" there and gives no entry despite its default Meta+D. Inside the
// raw string \t is a backslash and a letter, the separator between "Ctrl+F1" and "Meta+1", so that
// action gives two entries.
TEST_F(DesktopShortcutsTest, KdeFileIsRead) {
    const std::string path = home_.configHome() + "/kglobalshortcutsrc";
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.configHome()).ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, kKdeFile).ok());
    DesktopShortcuts::Sources sources;
    sources.kdeFile = path;
    sources.layout = "us";
    DesktopShortcuts shortcuts(sources);

    // Entries keep the order of the file, and the friendly names give none. Nested group names are
    // joined with a slash, as in "services/org.kde.spectacle.desktop", and a value without commas
    // is read as a combination too.
    const std::vector<DesktopShortcut> expected = {
        {"kwin/Window Close", KeyCodes::kF4, kOpt, false},
        {"kwin/Switch to Desktop 1", KeyCodes::kF1, kCmd, false},
        {"kwin/Switch to Desktop 1", KeyCodes::k1, kCtl, false},
        {"org.kde.konsole.desktop/_launch", KeyCodes::kT, kCmd | kOpt, false},
        {"org.kde.spectacle.desktop/RectangularRegionScreenShot", KeyCodes::kS, kCtl | kShift, true},
        {"services/org.kde.spectacle.desktop/ActiveWindowScreenShot", KeyCodes::kS, kCtl | kOpt, true},
    };
    EXPECT_EQ(shortcuts.snapshot()->shortcuts(), expected);
}

// A null modifier or capture leaves that key out of the dictionary, which lets a test build an
// entry that lacks it; the key code is always set.
fnd::Value plistEntry(const char* id, fnd::Value key, fnd::Value modifier, fnd::Value capture) {
    fnd::Value entry = fnd::Value::dictionary();
    entry.set("Id", id);
    entry.set("Key", std::move(key));
    if (!modifier.isNull()) {
        entry.set("Modifier", std::move(modifier));
    }
    if (!capture.isNull()) {
        entry.set("Capture", std::move(capture));
    }
    return entry;
}

// Wraps the entries in the "Shortcuts" array and returns the XML as text for writeAtomically. The
// encoded data is used without a check, so entries must be of types a property list can hold.
std::string plist(std::vector<fnd::Value> entries) {
    fnd::Value root = fnd::Value::dictionary();
    root.set("Shortcuts", fnd::Value(fnd::Array(entries.begin(), entries.end())));
    const auto data = fnd::PropertyList::encode(root, fnd::PropertyList::Format::Xml);
    return std::string(data->begin(), data->end());
}

// In "grab", 0x180000 is Command 0x100000 with Option 0x80000, and the extra 0x100 is masked away.
// "plain" has neither modifier nor capture and gets 0 and false. The other four are dropped whole:
// a key given as text, 70000 and -1, which do not fit 16 bits, and a capture flag given as text.
TEST_F(DesktopShortcutsTest, PropertyListKeepsWellFormedEntriesOnly) {
    const std::string path = home_.file("shortcuts.plist");
    ASSERT_TRUE(
        fnd::FileSystem::writeAtomically(
            path, plist({plistEntry("grab", KeyCodes::kK, 0x180000 | 0x100, true),
                         plistEntry("plain", KeyCodes::kA, nullptr, nullptr), plistEntry("text key", "40", 0, false),
                         plistEntry("too large", 70000, 0, false), plistEntry("negative", -1, 0, false),
                         plistEntry("text flag", KeyCodes::kB, 0, "YES")}))
            .ok());
    DesktopShortcuts::Sources sources;
    sources.propertyListFile = path;
    DesktopShortcuts shortcuts(sources);
    const std::vector<DesktopShortcut> expected = {
        {"grab", KeyCodes::kK, kCmd | kOpt, true},
        {"plain", KeyCodes::kA, 0, false},
    };
    EXPECT_EQ(shortcuts.snapshot()->shortcuts(), expected);
}

// Settings libraries save by writing elsewhere and renaming over the file; the watch sees that, a removal too.
TEST_F(DesktopShortcutsTest, RewrittenFilesAreReadAgainAndNoticed) {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.configHome()).ok());
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        bool kde;
    };
    // Both formats go from Option+F4 to Control+Q, so the same checks serve the two cases.
    const Case cases[] = {
        {"kglobalshortcutsrc", "[kwin]\nWindow Close=Alt+F4,Alt+F4,Close\n",
         "[kwin]\nWindow Close=Meta+Q,Alt+F4,Close\n", true},
        {"shortcuts.plist", plist({plistEntry("close", KeyCodes::kF4, kOpt, false)}),
         plist({plistEntry("close", KeyCodes::kQ, kCtl, false)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.configHome() + "/" + c.name;
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, c.first).ok());
        DesktopShortcuts::Sources sources;
        (c.kde ? sources.kdeFile : sources.propertyListFile) = path;
        sources.layout = "us";
        DesktopShortcuts shortcuts(sources);
        // The fixture's counter runs on through both cases, so it starts again for each file
        // before observing begins.
        notices_ = 0;
        const auto observation = countNotices(shortcuts);
        EXPECT_TRUE(shortcuts.snapshot()->contains(KeyCodes::kF4, kOpt));

        ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, c.second).ok());
        ASSERT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->contains(KeyCodes::kQ, kCtl); }));
        EXPECT_FALSE(shortcuts.snapshot()->contains(KeyCodes::kF4, kOpt));
        EXPECT_EQ(notices_, 1);

        // A file that is gone counts as one without shortcuts: the snapshot becomes empty and a
        // second notice follows.
        ASSERT_TRUE(fnd::FileSystem::remove(path).ok());
        ASSERT_TRUE(fnd::test::eventually([&] { return shortcuts.snapshot()->isEmpty(); }));
        EXPECT_EQ(notices_, 2);
    }
}

} // namespace
} // namespace ui
