#pragma once

#include "platform/ui/CollectionViewItem.h"

#include <memory>

class OVCustomTouchBarButton;

// One effect or one equalizer preset in the Touch Bar's scrollable rows: its button's bezel and title follow the
// selection (blue when selected, grey otherwise; a preset's title centred, an effect's left-aligned).
class OVTouchBarCollectionViewItem : public ui::CollectionViewItem {
public:
    static constexpr const char* kItemIdentifier = "OVTouchBarCollectionViewItem";

    OVTouchBarCollectionViewItem();

    const std::shared_ptr<OVCustomTouchBarButton>& button() const { return button_; }
    void setButton(std::shared_ptr<OVCustomTouchBarButton> button) { button_ = std::move(button); }
    bool isEqualizerItem() const { return isEqualizerItem_; }
    void setIsEqualizerItem(bool equalizer) { isEqualizerItem_ = equalizer; }

    void setSelected(bool selected) override;
    // Bezel colour and the button's selected flag, then the title.
    void updateBezel();
    void updateSelectionAppearance();

private:
    std::shared_ptr<OVCustomTouchBarButton> button_;
    bool isEqualizerItem_ = true;
};
