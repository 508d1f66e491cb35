#pragma once

#include "platform/ui/ButtonCell.h"
#include "platform/ui/PopUpButtonItem.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

// Numbering as the platform's.
enum class PopUpArrowPosition { NoArrow = 0, ArrowAtCenter = 1, ArrowAtBottom = 2 };

// The cell of a pop-up button: the list of items, the selection, and the face. A pop-up shows the selected
// item's title and image; a pull-down always shows its first item's (the first item is its title, not a choice).
// Adding items to an empty pop-up selects the first one. drawTitleWithFrame gets the cell's whole frame and draws
// the title left-aligned after the face image, leaving kArrowWidth at the right for the arrow.
class PopUpButtonCell : public ButtonCell {
public:
    static constexpr int kNoSelection = -1;
    static constexpr double kArrowWidth = 18.0;
    static constexpr double kTitleInset = 8.0;

    explicit PopUpButtonCell(bool pullsDown = false);
    ~PopUpButtonCell() override;

    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool pullsDown);
    PopUpArrowPosition arrowPosition() const { return arrowPosition_; }
    void setArrowPosition(PopUpArrowPosition position);

    // Items.
    const std::vector<std::shared_ptr<PopUpButtonItem>>& itemArray() const { return items_; }
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    std::shared_ptr<PopUpButtonItem> addItemWithTitle(std::string title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    std::shared_ptr<PopUpButtonItem> insertItemWithTitle(std::string title, int index);
    void addItem(std::shared_ptr<PopUpButtonItem> item);
    void removeItemAtIndex(int index);
    void removeItemWithTitle(const std::string& title);
    void removeAllItems();
    std::shared_ptr<PopUpButtonItem> itemAtIndex(int index) const;
    std::shared_ptr<PopUpButtonItem> itemWithTitle(const std::string& title) const;
    std::shared_ptr<PopUpButtonItem> lastItem() const;
    int indexOfItem(const PopUpButtonItem* item) const;
    int indexOfItemWithTitle(const std::string& title) const;
    int indexOfItemWithTag(int tag) const;
    std::vector<std::string> itemTitles() const;

    // Selection.
    int indexOfSelectedItem() const { return selected_; }
    std::shared_ptr<PopUpButtonItem> selectedItem() const { return itemAtIndex(selected_); }
    std::string titleOfSelectedItem() const;
    void selectItemAtIndex(int index);
    void selectItem(const PopUpButtonItem* item);
    void selectItemWithTitle(const std::string& title);
    // False when no item has the tag (the selection stays).
    bool selectItemWithTag(int tag);
    // The item the face shows.
    std::shared_ptr<PopUpButtonItem> faceItem() const;

    AttributedString attributedTitle() const override;
    Size cellSize() const override;
    void drawInteriorWithFrame(const Rect& frame, View* view) override;
    virtual void drawTitleWithFrame(const Rect& frame, View* view);
    virtual void drawArrowWithFrame(const Rect& frame, View* view);

private:
    bool pullsDown_;
    PopUpArrowPosition arrowPosition_ = PopUpArrowPosition::ArrowAtCenter;
    std::vector<std::shared_ptr<PopUpButtonItem>> items_;
    int selected_ = kNoSelection;
};

} // namespace ui
