/*
 * Tests the import against a real preset store set up on a temporary home. The fixture builds the
 * store for each test, writes the input files and answers the modal alert that a refusal raises,
 * which would otherwise block the test. The cases cover a round trip through OVPresetFileWriter
 * with name clashes, the accepted and refused shapes of the JSON object together with the size
 * limit, and the open panel with scripted answers. Most imports go through importAnsweringAlerts,
 * which reports whether an alert ran and checks that a refusal left the number of custom presets
 * unchanged.
 */
#include "app/eqpanels/OVPresetFileImporter.h"

#include "app/alerts/OVAlerts.h"
#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/eqpanels/OVPresetFileWriter.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// The gains lie within the bounds, 12.0 exactly on the upper one, so a round trip must return them
// unchanged.
const fnd::Value kGains{{"2", 3.0}, {"5", -2.5}, {"29", 12.0}};

class OVPresetFileImporterTest : public ui::test::UiTest {
protected:
    // The data store is installed before OVSettingsStore is created, because the preset store
    // under test is taken from the settings.
    void SetUp() override {
        UiTest::SetUp();
        home = std::make_unique<settings::test::TemporaryHome>();
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home->path())));
        settings = std::make_shared<OVSettingsStore>();
        presets = settings->presetStore();
        ASSERT_TRUE(presets);
    }
    // The scripted panel answer and the alert state are static, so they are cleared here to keep
    // them out of the next test. The stores are let go before the temporary home they were set up
    // on.
    void TearDown() override {
        ui::OpenPanel::clearScriptedAnswer();
        OVAlerts::reset();
        presets.reset();
        settings.reset();
        home.reset();
        UiTest::TearDown();
    }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = home->path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Imports the file and tells whether the "Invalid EQ Preset Format" alert ran (it is answered at once).
    std::shared_ptr<OVEQPreset> importAnsweringAlerts(const std::string& path, bool& alerted) {
        // The flag is shared with the queued block, which may run after importFile has returned.
        auto ran = std::make_shared<bool>(false);
        // importFile blocks inside the alert's modal session, so the answer has to be queued
        // beforehand. It is queued for the modal mode only and therefore waits until such a
        // session runs.
        fnd::RunLoop::main().perform(
            [ran] {
                ui::Window* window = ui::Application::shared().modalWindow();
                ASSERT_NE(window, nullptr);
                *ran = true;
                ui::Application::shared().stopModalWithCode(ui::Alert::kFirstButtonReturn);
            },
            {fnd::kModalPanelRunLoopMode});
        auto before = presets->customPresets().size();
        std::shared_ptr<OVEQPreset> imported = OVPresetFileImporter::importFile(path, *presets);
        // The flag must be read before the spare session below, because that session runs the same
        // block and sets it to true as well.
        alerted = *ran;
        if (!alerted) {
            // The answer waits for a modal session that never came: run it off before the next case.
            ui::Window spare(ui::Rect{0, 0, 10, 10}, ui::Window::kBorderless);
            ui::Application::shared().runModalForWindow(spare);
        }
        if (!imported) {
            EXPECT_EQ(presets->customPresets().size(), before) << "a refused file stores nothing";
        }
        return imported;
    }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<OVSettingsStore> settings;
    std::shared_ptr<OVPresetStore> presets;
};

// Exports a preset and imports the file twice into the store that still holds the original, so
// both imports meet a taken name.
TEST_F(OVPresetFileImporterTest, AnExportedFileComesBackAsANewUserPresetUnderAFreeName) {
    presets->insertPresetRecord(fnd::Value{{"PresetIdentifier", "Custom-old"},
                                           {"PresetName", "Late Night"},
                                           {"PresetType", int64_t{2}},
                                           {"PresetGainList", fnd::Value{{"CommonPresetValues", kGains}}}});
    std::shared_ptr<OVEQPreset> original = presets->presetWithIdentifier("Custom-old");
    ASSERT_TRUE(original);
    fnd::Expected<std::string> path = OVPresetFileWriter::write(*original, home->path() + "/export");
    ASSERT_TRUE(path.ok());

    // The first import finds "Late Night" taken and gets "Late Night1". The second finds both
    // taken and appends 2 to the last candidate, which gives "Late Night12" and not "Late Night2".
    for (const char* expectedName : {"Late Night1", "Late Night12"}) {
        bool alerted = false;
        std::shared_ptr<OVEQPreset> imported = importAnsweringAlerts(*path, alerted);
        ASSERT_TRUE(imported) << expectedName;
        EXPECT_FALSE(alerted);
        EXPECT_EQ(imported->presetName(), expectedName) << "a taken name gets digits until free";
        EXPECT_EQ(imported->presetType(), OVEQPresetType::user);
        EXPECT_EQ(imported->presetIdentifier().rfind("Custom-", 0), 0u);
        EXPECT_NE(imported->presetIdentifier(), "Custom-old");
        EXPECT_EQ(imported->presetGainlist(), (fnd::Value{{"CommonPresetValues", kGains}}));
    }
    // The original and its two imports.
    EXPECT_EQ(presets->customPresets().size(), 3u);
}

TEST_F(OVPresetFileImporterTest, OnlyTheDocumentedObjectIsTakenAndGainsAreHeldToTwelveDecibels) {
    // "PresetIdentifier" and "Extra" are there to be ignored, and two of the gains lie outside the
    // bounds on either side.
    const std::string valid =
        R"({"PresetName": "Club", "PresetDisplayName": "Club", "PresetType": 2, "PresetIdentifier": "x",)"
        R"( "Extra": [1], "PresetDetails": {"0": 20, "14": -30.5, "30": 1.5}})";
    fnd::Expected<fnd::Value> parsed = OVPresetFileImporter::parse(valid);
    ASSERT_TRUE(parsed.ok()) << parsed.error().localizedDescription();
    // 20 is held to 12.0 and -30.5 to -12.0, while 1.5 passes through.
    EXPECT_EQ((*parsed)["PresetDetails"], (fnd::Value{{"0", 12.0}, {"14", -12.0}, {"30", 1.5}}));
    EXPECT_EQ((*parsed)["PresetName"], fnd::Value("Club"));

    struct Case {
        const char* what;
        std::string text;
    };
    const std::string details = R"("PresetDetails": {"2": 1})";
    // Each entry starts from an acceptable object and breaks one rule, apart from the last three.
    // The 65 KB text is the valid object padded with spaces, so only its size can refuse it.
    const std::vector<Case> refused = {
        {"no PresetName", R"({"PresetDisplayName": "a", "PresetType": 2, )" + details + "}"},
        {"no PresetDisplayName", R"({"PresetName": "a", "PresetType": 2, )" + details + "}"},
        {"no PresetDetails", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": 2})"},
        {"no PresetType", R"({"PresetName": "a", "PresetDisplayName": "a", )" + details + "}"},
        {"type as text", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": "2", )" + details + "}"},
        {"type as Boolean", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": true, )" + details + "}"},
        {"name a number", R"({"PresetName": 7, "PresetDisplayName": "a", "PresetType": 2, )" + details + "}"},
        {"blank name", R"({"PresetName": "  ", "PresetDisplayName": "a", "PresetType": 2, )" + details + "}"},
        {"details an array", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": 2, "PresetDetails": []})"},
        {"gain as text",
         R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": 2, "PresetDetails": {"2": "1"}})"},
        {"band 31", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": 2, "PresetDetails": {"31": 1}})"},
        {"band 02", R"({"PresetName": "a", "PresetDisplayName": "a", "PresetType": 2, "PresetDetails": {"02": 1}})"},
        {"an array", "[1, 2]"},
        {"not JSON", "PresetName=Rock"},
        {"65 KB", valid + std::string(65 * 1024 - valid.size(), ' ')},
    };
    // Each text is tried twice: directly through parse, and as a file through importFile, where
    // the refusal must also raise the alert. The same file name serves for all cases, as opening
    // the stream truncates it.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(OVPresetFileImporter::parse(c.text).ok());
        bool alerted = false;
        EXPECT_EQ(importAnsweringAlerts(file("case.json", c.text), alerted), nullptr);
        EXPECT_TRUE(alerted) << "\"Invalid EQ Preset Format\" is shown";
    }
    // A missing file is refused the same way.
    bool alerted = false;
    // Here realpath fails, so the refusal comes before any text is parsed.
    EXPECT_EQ(importAnsweringAlerts(home->path() + "/missing.json", alerted), nullptr);
    EXPECT_TRUE(alerted);
    // Just under the cap is read.
    EXPECT_NE(importAnsweringAlerts(file("big.json", valid + std::string(64 * 1024 - valid.size(), ' ')), alerted),
              nullptr);
    EXPECT_FALSE(alerted);
}

TEST_F(OVPresetFileImporterTest, TheChoiceComesFromAnOpenPanelForOneJsonFile) {
    // The file says type 5, yet the stored preset is expected to be a user preset: the number is
    // checked but does not decide the stored type.
    const std::string path = file("Chosen.json", R"({"PresetName": "Chosen", "PresetDisplayName": "Chosen",)"
                                                 R"( "PresetType": 5, "PresetDetails": {"2": 4}})");
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> answer;
        bool imports;
    };
    for (const Case& c :
         {Case{"chosen", std::vector<std::string>{path}, true}, Case{"cancelled", std::nullopt, false}}) {
        SCOPED_TRACE(c.what);
        // An empty optional plays the cancelled panel, a list of paths the confirmed one.
        ui::OpenPanel::setScriptedAnswer(c.answer);
        // The outer optional tells a callback that never came from one that came with nullptr,
        // which is the expected result after cancelling.
        std::optional<std::shared_ptr<OVEQPreset>> done;
        OVPresetFileImporter::chooseAndImport(presets, [&](std::shared_ptr<OVEQPreset> preset) { done = preset; });
        // The answer may arrive through the run loop, so it is turned until the callback has come.
        // The limit of 20 turns makes a lost callback fail the test instead of hanging it.
        for (int i = 0; i < 20 && !done; ++i) {
            fnd::RunLoop::main().runOnce();
        }
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done != nullptr, c.imports);
        if (*done) {
            EXPECT_EQ((*done)->presetName(), "Chosen");
            EXPECT_EQ((*done)->presetType(), OVEQPresetType::user);
        }
    }
    EXPECT_EQ(ui::OpenPanel::lastAskedTitle(), "Select a JSON file");
    EXPECT_EQ(ui::OpenPanel::lastAskedTypes(), std::vector<std::string>{"json"});
}

} // namespace
