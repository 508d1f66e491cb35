/*
 * Drives the panel with clicks on the headless window server, over real files in a temporary home.
 * The fixture writes the files, and open builds a panel whose rule accepts three song extensions
 * and, if asked, folders. Each test then clicks rows and buttons at points computed from the live
 * layout, and compares the panel's rows and folder with what was expected. The callback stores its
 * result in the fixture, where the tests also count how often it came.
 */
#include "platform/ui/OpenPanelWindow.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

// A home with a music folder named in user-dirs.dirs, holding songs, a picture, a hidden file and an album folder.
class OpenPanelWindowTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::filesystem::create_directories(home.configHome());
        // This entry is what gives the panel its second place: the Music button must lead to Songs
        // in the temporary home, not to a folder named Music.
        std::ofstream(home.configHome() + "/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Songs\"\n";
        for (const char* file : {"Songs/b.mp3", "Songs/a.ogg", "Songs/cover.jpg", "Songs/.hidden.mp3",
                                 "Songs/Album/c.flac", "Notes/readme.txt"}) {
            std::filesystem::create_directories(std::filesystem::path(home.file(file)).parent_path());
            std::ofstream(home.file(file)) << "x";
        }
    }

    // A panel for songs and folders, as the library's picker asks.
    void open(bool folders = true, bool multiple = true) {
        OpenPanelWindow::Options options;
        options.title = "Add Music";
        options.prompt = "Add";
        options.allowsMultipleSelection = multiple;
        options.canChooseDirectories = folders;
        // The panel keeps this rule after open has returned, so folders is captured by value.
        options.canChoose = [folders](const std::string& path) {
            if (fnd::FileSystem::isDirectory(path)) {
                return folders;
            }
            const std::string name = std::filesystem::path(path).extension().string();
            return name == ".mp3" || name == ".ogg" || name == ".flac";
        };
        options.directory = home.file("Songs");
        panel = std::make_unique<OpenPanelWindow>(options, [this](std::optional<std::vector<std::string>> paths) {
            ++answers;
            answer = std::move(paths);
        });
        panel->window().makeKeyAndOrderFront();
        panel->window().displayIfNeeded();
    }
    // Marks rows by the choosable flag alone, so a folder that can only be opened is marked too,
    // although the table draws it undimmed.
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const auto& row : panel->rows()) {
            shown.push_back(row.name + (row.choosable ? "" : " (dim)"));
        }
        return shown;
    }
    Point rowPoint(int row) {
        Rect r = panel->table().rectOfRow(row);
        // The centre of the row, converted from the table's coordinates to the window's, which
        // click works in.
        return panel->table().convertPointToView({r.midX(), r.midY()}, nullptr);
    }
    void clickRow(int row, uint64_t flags = 0) { headless().click(panel->window(), rowPoint(row), 0, flags); }
    void press(Button& button) {
        Rect b = button.bounds();
        headless().click(panel->window(), button.convertPointToView({b.midX(), b.midY()}, nullptr));
    }

    // Declared before panel, so the panel is destroyed first, while its folders still exist.
    fnd::test::TemporaryHome home{"open-panel-window"};
    std::unique_ptr<OpenPanelWindow> panel;
    // Needed beside answer, whose empty value stands both for Cancel and for no answer yet.
    int answers = 0;
    std::optional<std::vector<std::string>> answer;
};

TEST_F(OpenPanelWindowTest, AFolderListsFoldersThenFilesAndDimsWhatCannotBeChosen) {
    open();
    EXPECT_EQ(panel->folder(), home.file("Songs"));
    // The hidden song is left out although its extension is accepted.
    EXPECT_EQ(names(), (std::vector<std::string>{"Album", "a.ogg", "b.mp3", "cover.jpg (dim)"}));
    EXPECT_FALSE(panel->confirmButton().isEnabled()) << "nothing chosen yet";
    EXPECT_EQ(panel->confirmButton().title(), "Add");

    // The place bar: home, then the music folder the desktop names.
    ASSERT_EQ(panel->places().size(), 2u);
    EXPECT_EQ(panel->places()[0].first->title(), "Home");
    EXPECT_EQ(panel->places()[1].second, home.file("Songs"));
    press(*panel->places()[0].first);
    EXPECT_EQ(panel->folder(), home.path());
    const std::vector<std::string> shown = names();
    // Only the first two rows are compared, so further entries in the home do not matter.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), (std::vector<std::string>{"Notes", "Songs"}));
}

TEST_F(OpenPanelWindowTest, FilesAndFoldersAreAnsweredInOneChoice) {
    open();
    clickRow(0);                      // Album
    clickRow(2, Event::kCommandFlag); // b.mp3
    clickRow(3, Event::kCommandFlag); // cover.jpg cannot be chosen
    // The table's delegate refused row 3, so rows 0 and 2 stay selected and their paths come in
    // row order.
    EXPECT_EQ(panel->chosenPaths(), (std::vector<std::string>{home.file("Songs/Album"), home.file("Songs/b.mp3")}));
    ASSERT_TRUE(panel->confirmButton().isEnabled());
    press(panel->confirmButton());
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, (std::vector<std::string>{home.file("Songs/Album"), home.file("Songs/b.mp3")}));
    // The panel still exists after its answer, so this click reaches finish, which returns early.
    press(panel->cancelButton());
    EXPECT_EQ(answers, 1) << "one answer only";
}

TEST_F(OpenPanelWindowTest, WithoutFolderChoicesAFolderIsOpenedAndCancelAnswersNone) {
    open(/*folders=*/false, /*multiple=*/false);
    clickRow(0);
    // Album is selected but the rule refuses folders here, so the selection yields no path.
    EXPECT_TRUE(panel->chosenPaths().empty());
    ASSERT_TRUE(panel->confirmButton().isEnabled()) << "the prompt's button opens the folder";
    press(panel->confirmButton());
    EXPECT_EQ(panel->folder(), home.file("Songs/Album"));
    EXPECT_EQ(names(), std::vector<std::string>{"c.flac"});
    EXPECT_EQ(answers, 0);

    // A double click on a folder opens it too; a missing folder shows empty.
    panel->showFolder(home.file("Gone"));
    EXPECT_TRUE(panel->rows().empty());
    panel->showFolder(home.path());
    const auto& rows = panel->rows();
    const int songs = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "Songs"; }) - rows.begin());
    // Two clicks on the same row make the double click that runs openClickedRow. The index is
    // worked out beforehand because rows refers to the panel's live list, which changes once the
    // folder opens.
    clickRow(songs);
    clickRow(songs);
    EXPECT_EQ(panel->folder(), home.file("Songs"));

    press(panel->cancelButton());
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, std::nullopt);
}

} // namespace
} // namespace ui
