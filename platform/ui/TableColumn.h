#pragma once

#include <string>

namespace ui {

class TableView;

// A column of a table: its identifier (what delegates tell columns apart by), title and width limits.
class TableColumn {
public:
    static constexpr double kDefaultWidth = 100.0;

    explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    double width() const { return width_; }
    // Kept within the minimum and maximum width.
    void setWidth(double width);
    double minWidth() const { return minWidth_; }
    void setMinWidth(double width);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::string& headerToolTip() const { return toolTip_; }
    void setHeaderToolTip(std::string toolTip) { toolTip_ = std::move(toolTip); }

    // The table that holds the column, set when it is added; not owned.
    TableView* tableView() const { return tableView_; }
    void setTableView(TableView* table) { tableView_ = table; }

private:
    void changed();

    std::string identifier_;
    std::string title_;
    double width_ = kDefaultWidth;
    double minWidth_ = 10.0;
    double maxWidth_ = 1e6;
    bool hidden_ = false;
    std::string toolTip_;
    TableView* tableView_ = nullptr;
};

} // namespace ui
