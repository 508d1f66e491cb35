#pragma once

#include "app/controls/OVRowViewState.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableCellView.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class LayoutConstraint;
class TrackingArea;
} // namespace ui

class OVHorizontalOnePixelLine;

// A list cell that paints its own state: a rounded fill (grey at rest, blue-grey under the pointer, blue when
// selected), the state's images ("<name>_normal", "<name>_hover"), a separator at rest and a tick when active. An
// active cell keeps its state under the pointer; only its owner or its table moves it on.
class OVCustomTableCellView : public ui::TableCellView {
public:
    explicit OVCustomTableCellView(ui::Rect frame = {});
    ~OVCustomTableCellView() override;

    OVRowViewState state() const { return state_; }
    // Highlighting also makes the cell the last highlighted one; owners redraw it.
    void setState(OVRowViewState state);
    // The cell last put in the highlight state, while it lives.
    static std::shared_ptr<OVCustomTableCellView> lastHighlightedCell();

    bool shouldHideSeparator = false;
    ui::Color normalStateColor;
    ui::Color highlightStateColor;
    ui::Color activeStateColor;
    double cornerRadius = 0.0;
    // Lower-cased before the state suffix; `defaultImageName` is used as it stands.
    std::optional<std::string> imageName;
    std::optional<std::string> defaultImageName;

    std::shared_ptr<OVHorizontalOnePixelLine> horizontalSeparator;
    std::shared_ptr<ui::Button> favoriteButton;
    std::shared_ptr<ui::LayoutConstraint> imageViewLeadingConstraint;
    std::shared_ptr<ui::LayoutConstraint> imageViewHeightConstraint;
    std::shared_ptr<ui::LayoutConstraint> imageViewWidthConstraint;
    std::shared_ptr<ui::LayoutConstraint> textFieldLeadingConstraint;
    std::shared_ptr<ui::ImageView> selectionTickImageView;

    // "heart.fill" or "heart".
    void setFavoriteImage(bool favourite);
    // The favourite button's action; lists that keep favourites override it.
    virtual void addToFavorites(ui::ActionTarget*) {}
    // The image name the state shows, or nullopt without a name.
    std::optional<std::string> stateImageName() const;

    void prepareForReuse() override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    OVRowViewState state_ = OVRowViewState::ovRowViewStateNormal;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
