#pragma once

#include "platform/ui/ActionTarget.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Button;
class ScrollView;
class TableView;
class TextField;
class Window;

// The open panel we draw ourselves, for choices the desktop's chooser cannot offer (files and folders at once): a
// place bar (the home folder, the music folder when there is one), the shown folder's path, its table (folders
// first, then files, each in name order, hidden entries left out; what cannot be chosen is dimmed and cannot be
// selected), and Cancel beside the prompt's button. A double click opens a folder; the prompt's button answers the
// selected rows, or opens the one folder selected when folders cannot be chosen. Escape cancels, Return confirms.
// The panel only lists folders; it never writes. Main thread only.
class OpenPanelWindow : public ActionTarget, public TableViewDataSource, public TableViewDelegate {
public:
    struct Options {
        std::string title;
        std::string prompt = "Open";
        bool allowsMultipleSelection = false;
        // Whether a path may be answered (the panel's own rule).
        std::function<bool(const std::string& path)> canChoose;
        bool canChooseDirectories = false;
        std::string directory;
    };
    struct Row {
        std::string name;
        std::string path;
        bool isFolder = false;
        bool choosable = false;
    };
    // The answer: the chosen paths, or none for Cancel. Called once.
    using Answer = std::function<void(std::optional<std::vector<std::string>>)>;

    OpenPanelWindow(Options options, Answer answer);
    ~OpenPanelWindow() override;
    OpenPanelWindow(const OpenPanelWindow&) = delete;
    OpenPanelWindow& operator=(const OpenPanelWindow&) = delete;

    Window& window() const { return *window_; }
    TableView& table() const { return *table_; }
    Button& confirmButton() const { return *confirm_; }
    Button& cancelButton() const { return *cancel_; }
    // The place bar's buttons, in order, with the folder each opens.
    const std::vector<std::pair<std::shared_ptr<Button>, std::string>>& places() const { return places_; }

    // Lists a folder; a folder that cannot be read shows empty with a note.
    void showFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    const std::vector<Row>& rows() const { return rows_; }
    // The rows' paths that the prompt's button would answer now.
    std::vector<std::string> chosenPaths() const;

    void confirm(ActionTarget* sender);
    void cancel(ActionTarget* sender);
    void openClickedRow(ActionTarget* sender);
    void openPlace(ActionTarget* sender);

    int numberOfRowsInTableView(TableView&) override;
    std::shared_ptr<View> tableViewViewForTableColumn(TableView& table, TableColumn* column, int row) override;
    bool tableViewShouldSelectRow(TableView&, int row) override;
    void tableViewSelectionDidChange(const Notification&) override;

private:
    void build();
    void updateConfirmButton();
    void finish(std::optional<std::vector<std::string>> paths);

    Options options_;
    Answer answer_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<TextField> pathField_;
    std::shared_ptr<TextField> noteField_;
    std::shared_ptr<Button> confirm_;
    std::shared_ptr<Button> cancel_;
    std::vector<std::pair<std::shared_ptr<Button>, std::string>> places_;
    std::string folder_;
    std::vector<Row> rows_;
    bool answered_ = false;
};

} // namespace ui
