/*
 * Builds a file and folder chooser by hand and reports one answer through a callback. The
 * constructor lays out the window first and then lists the starting folder, because showFolder
 * writes to the views that build makes. The list of rows is the shared state: showFolder replaces
 * it, the table reads it through the data source and delegate calls, and chosenPaths uses it to
 * turn selected indexes into paths. A selection change only refreshes the prompt's button.
 * Confirm, cancel and a double click on a choosable file end in finish, which lets one answer
 * through.
 */
#include "platform/ui/OpenPanelWindow.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

constexpr double kWidth = 640;
constexpr double kHeight = 420;
constexpr double kPlaceBarWidth = 150;
constexpr double kMargin = 12;
constexpr double kButtonWidth = 96;
constexpr double kButtonHeight = 28;
constexpr double kRowHeight = 22;
constexpr const char* kCellIdentifier = "OpenPanelRow";
constexpr const char* kNameColumn = "name";
constexpr const char* kUnreadableNote = "This folder cannot be read.";

// Folders before files; each group in the listing's (name) order.
std::vector<OpenPanelWindow::Row> listFolder(const std::string& folder, const OpenPanelWindow::Options& options) {
    std::vector<OpenPanelWindow::Row> folders;
    std::vector<OpenPanelWindow::Row> files;
    fnd::Expected<std::vector<std::string>> names = fnd::FileSystem::list(folder);
    if (!names) {
        // An unreadable folder gives the same empty list as an empty one, so showFolder asks
        // separately whether the folder can be read.
        return {};
    }
    for (const std::string& name : *names) {
        if (name.empty() || name.front() == '.') {
            continue;
        }
        OpenPanelWindow::Row row;
        row.name = name;
        // The root already ends in its slash: "/" and "home" give "/home", while "/a" and "b" give
        // "/a/b".
        row.path = folder == "/" ? "/" + name : folder + "/" + name;
        row.isFolder = fnd::FileSystem::isDirectory(row.path);
        // With no canChoose set, nothing is choosable; the first test also keeps an empty
        // std::function from being called, which would throw.
        row.choosable = options.canChoose && options.canChoose(row.path);
        (row.isFolder ? folders : files).push_back(std::move(row));
    }
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return folders;
}

std::shared_ptr<TextField> label(const std::string& text, Rect frame, double size) {
    auto field = TextField::labelWithString(text);
    field->setFrame(frame);
    field->setFont(Font::systemFont(size));
    field->setTextColor(Color::labelColor());
    field->setLineBreakMode(LineBreakMode::ByTruncatingMiddle);
    return field;
}

} // namespace

OpenPanelWindow::OpenPanelWindow(Options options, Answer answer)
    : options_(std::move(options)), answer_(std::move(answer)) {
    build();
    showFolder(options_.directory.empty() ? fnd::Paths::home() : options_.directory);
}

OpenPanelWindow::~OpenPanelWindow() {
    // The table is shared and may outlive the panel, so its pointers back to the panel are cleared
    // before the members go.
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
    window_->orderOut();
}

void OpenPanelWindow::build() {
    window_ = std::make_shared<Window>(Rect(0, 0, kWidth, kHeight), Window::kTitled);
    window_->setTitle(options_.title.empty() ? std::string("Open") : options_.title);
    View& content = *window_->contentView();

    // The place bar: where a person's files usually are.
    std::vector<std::pair<std::string, std::string>> places = {{"Home", fnd::Paths::home()}};
    if (std::optional<std::string> music = fnd::Paths::userMusicFolder()) {
        places.emplace_back("Music", *music);
    }
    // The y axis grows upwards: the first button sits at 420 - 12 - 28 = 380 and the next one 34
    // lower, at 346.
    double y = kHeight - kMargin - kButtonHeight;
    for (const auto& [name, path] : places) {
        auto button = Button::buttonWithTitle(name, this, Action("openPlace:", &OpenPanelWindow::openPlace));
        button->setFrame(Rect(kMargin, y, kPlaceBarWidth - 2 * kMargin, kButtonHeight));
        content.addSubview(button);
        places_.emplace_back(button, path);
        y -= kButtonHeight + 6;
    }

    const double listX = kPlaceBarWidth;
    const double listWidth = kWidth - kPlaceBarWidth - kMargin;
    pathField_ = label("", Rect(listX, kHeight - kMargin - 20, listWidth, 20), 13);
    content.addSubview(pathField_);

    // The list fills the space between the button row and the path label: from 12 + 28 + 12 = 52
    // up to 420 - 12 - 20 - 6 = 382, so it is 330 high.
    const double listBottom = kMargin + kButtonHeight + kMargin;
    const double listTop = kHeight - kMargin - 20 - 6;
    scroll_ = std::make_shared<ScrollView>(Rect(listX, listBottom, listWidth, listTop - listBottom));
    scroll_->setHasVerticalScroller(true);
    table_ = std::make_shared<TableView>(Rect(0, 0, listWidth, listTop - listBottom));
    auto column = std::make_shared<TableColumn>(kNameColumn);
    column->setWidth(listWidth);
    table_->addTableColumn(column);
    table_->setRowHeight(kRowHeight);
    table_->setAllowsMultipleSelection(options_.allowsMultipleSelection);
    table_->setAllowsEmptySelection(true);
    table_->registerViewFactory(kCellIdentifier, [] {
        auto cell = std::make_shared<TableCellView>(Rect(0, 0, 100, kRowHeight));
        auto text = TextField::labelWithString("");
        text->setFrame(Rect(6, 2, 400, kRowHeight - 4));
        text->setFont(Font::systemFont(13));
        cell->setTextField(text);
        cell->addSubview(text);
        return cell;
    });
    table_->setTarget(this);
    table_->setDoubleAction(Action("openClickedRow:", &OpenPanelWindow::openClickedRow));
    scroll_->setDocumentView(table_);
    content.addSubview(scroll_);
    table_->setDataSource(this);
    table_->setDelegate(this);

    // The note is 262 wide and ends at 150 + 262 = 412, short of Cancel, which starts at 640 - 2 *
    // 108 = 424.
    noteField_ = label("", Rect(listX, kMargin + 4, listWidth - 2 * kButtonWidth - 2 * kMargin, 20), 12);
    noteField_->setTextColor(Color::secondaryLabel());
    content.addSubview(noteField_);

    confirm_ = Button::buttonWithTitle(options_.prompt.empty() ? std::string("Open") : options_.prompt, this,
                                       Action("confirm:", &OpenPanelWindow::confirm));
    confirm_->setFrame(Rect(kWidth - kMargin - kButtonWidth, kMargin, kButtonWidth, kButtonHeight));
    confirm_->setKeyEquivalent("\r");
    content.addSubview(confirm_);
    cancel_ = Button::buttonWithTitle("Cancel", this, Action("cancel:", &OpenPanelWindow::cancel));
    cancel_->setFrame(Rect(kWidth - 2 * (kMargin + kButtonWidth), kMargin, kButtonWidth, kButtonHeight));
    cancel_->setKeyEquivalent("\x1b");
    content.addSubview(cancel_);
}

void OpenPanelWindow::showFolder(const std::string& folder) {
    // One trailing slash is dropped so that listFolder does not join "/a/" and "b" into "/a//b";
    // the size test keeps "/" itself. The argument may refer into rows_, as it does from confirm
    // and openClickedRow, so it is copied here and only folder_ is used from then on.
    folder_ = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const bool readable = fnd::FileSystem::list(folder_).ok();
    rows_ = listFolder(folder_, options_);
    pathField_->setStringValue(folder_);
    noteField_->setStringValue(readable ? std::string() : std::string(kUnreadableNote));
    // Indexes selected in the old folder would point at unrelated rows of the new one, so the
    // selection is dropped before the reload.
    table_->deselectAll(nullptr);
    table_->reloadData();
    updateConfirmButton();
}

std::vector<std::string> OpenPanelWindow::chosenPaths() const {
    std::vector<std::string> paths;
    for (size_t index : table_->selectedRowIndexes()) {
        // The choosable test leaves out folders that were selected only to be opened; the range
        // test guards against an index beyond the current rows.
        if (index < rows_.size() && rows_[index].choosable) {
            paths.push_back(rows_[index].path);
        }
    }
    return paths;
}

void OpenPanelWindow::updateConfirmButton() {
    const IndexSet& selected = table_->selectedRowIndexes();
    // Where folders cannot be chosen, a single selected folder still enables the button, since
    // confirm opens it; two such folders leave it off.
    const bool opensFolder = selected.count() == 1 && selected.firstIndex() < rows_.size() &&
                             rows_[selected.firstIndex()].isFolder && !options_.canChooseDirectories;
    confirm_->setEnabled(!chosenPaths().empty() || opensFolder);
}

void OpenPanelWindow::confirm(ActionTarget*) {
    std::vector<std::string> paths = chosenPaths();
    if (!paths.empty()) {
        finish(std::move(paths));
        return;
    }
    // Nothing to answer: the prompt's button goes into the one folder selected.
    const IndexSet& selected = table_->selectedRowIndexes();
    if (selected.count() == 1 && selected.firstIndex() < rows_.size() && rows_[selected.firstIndex()].isFolder) {
        showFolder(rows_[selected.firstIndex()].path);
    }
}

void OpenPanelWindow::cancel(ActionTarget*) {
    finish(std::nullopt);
}

void OpenPanelWindow::openClickedRow(ActionTarget*) {
    const int row = table_->clickedRow();
    // The sign is tested first, because a negative row would become a huge number in the cast to
    // size_t.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return;
    }
    if (rows_[static_cast<size_t>(row)].isFolder) {
        showFolder(rows_[static_cast<size_t>(row)].path);
    } else if (rows_[static_cast<size_t>(row)].choosable) {
        finish(std::vector<std::string>{rows_[static_cast<size_t>(row)].path});
    }
}

void OpenPanelWindow::openPlace(ActionTarget* sender) {
    for (const auto& [button, path] : places_) {
        if (button.get() == sender) {
            showFolder(path);
            return;
        }
    }
}

void OpenPanelWindow::finish(std::optional<std::vector<std::string>> paths) {
    if (answered_) {
        return;
    }
    // The flag is set and the callback moved into a local before the call, so a handler that comes
    // back into the panel cannot answer twice. No member is touched after the call, so finish
    // itself does not need the panel to survive its handler.
    answered_ = true;
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    if (answer) {
        answer(std::move(paths));
    }
}

int OpenPanelWindow::numberOfRowsInTableView(TableView&) {
    return static_cast<int>(rows_.size());
}

std::shared_ptr<View> OpenPanelWindow::tableViewViewForTableColumn(TableView& table, TableColumn*, int row) {
    auto view = table.makeViewWithIdentifier(kCellIdentifier, this);
    auto* cell = dynamic_cast<TableCellView*>(view.get());
    if (!cell || !cell->textField() || row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return view;
    }
    const Row& entry = rows_[static_cast<size_t>(row)];
    // Folders read as folders without a picture of their own.
    cell->textField()->setStringValue(entry.isFolder ? entry.name + "/" : entry.name);
    // The colour is set in both cases, so a view that showed a dimmed row before does not stay dim
    // for a usable one.
    const bool usable = entry.choosable || entry.isFolder;
    cell->textField()->setTextColor(usable ? Color::labelColor() : Color::white(1.0, 0.3));
    return view;
}

bool OpenPanelWindow::tableViewShouldSelectRow(TableView&, int row) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
        return false;
    }
    // A folder that cannot be chosen stays selectable, because the prompt's button can open it;
    // only files that canChoose refused are turned away.
    return rows_[static_cast<size_t>(row)].choosable || rows_[static_cast<size_t>(row)].isFolder;
}

void OpenPanelWindow::tableViewSelectionDidChange(const Notification&) {
    updateConfirmButton();
}

} // namespace ui
