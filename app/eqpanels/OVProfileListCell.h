#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <functional>
#include <memory>

class OVColorBorderView;

namespace ui {
class Button;
class TextField;
class TrackingArea;
} // namespace ui

// A row of the profile list: the profile's name on a plate, and the buttons of editing (delete, and confirm and
// revert while the name is typed). The plate shows the active profile; leaving the row clears the hover colour but
// gives the active row its highlight back.
class OVProfileListCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "ProfileListCell";
    static constexpr double kRowHeight = 34;
    // The plate of the active profile's row.
    static constexpr ui::Color kActiveRowColor = ui::Color::rgb(0.1796875, 0.19140625, 0.21875, 1);

    explicit OVProfileListCell(ui::Rect frame = {});
    ~OVProfileListCell() override;

    // Outlets.
    std::shared_ptr<OVColorBorderView> backgroundView;
    std::shared_ptr<ui::Button> editButton;
    std::shared_ptr<ui::Button> deleteButton;
    std::shared_ptr<ui::Button> revertButton;
    std::shared_ptr<ui::Button> confirmButton;

    bool isActiveProfile() const { return isActiveProfile_; }
    void setIsActiveProfile(bool active) { isActiveProfile_ = active; }
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    // What a double click on the name does (the name field's double-click recogniser); none: nothing.
    using NameDoubleClick = std::function<void(ui::TextField& field)>;
    void setNameDoubleClick(NameDoubleClick handler) { nameDoubleClick_ = std::move(handler); }
    bool hasNameDoubleClick() const { return static_cast<bool>(nameDoubleClick_); }

    void updateTrackingAreas() override;
    void mouseExited(const ui::Event& event) override;
    // The name field passes its clicks on to the row: a double click on it is the recogniser's.
    void mouseDown(const ui::Event& event) override;

private:
    bool isActiveProfile_ = false;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
    NameDoubleClick nameDoubleClick_;
};
