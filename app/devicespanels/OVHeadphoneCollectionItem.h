#pragma once

#include "app/controls/OVCollectionItem.h"

#include "platform/ui/CollectionViewItem.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ActionTarget;
class Button;
class TextField;
} // namespace ui

class OVHeadphoneCollectionItemDelagate;
class OVHeadphoneSettingsModel;
class OVMacDevice;

// One tile of the headphone carousel (nib "OVHeadphoneCollectionItem", also its reuse identifier): the kind's
// picture as an on/off button (normal picture off, selected picture on, its tag the tile's position) over its
// upper-cased caption. Choosing it stores the kind for the current device profile. It shows what `configure` gives
// it and asks its delegate, the carousel, about the output. Main thread only.
class OVHeadphoneCollectionItem : public ui::CollectionViewItem, public OVCollectionItem {
public:
    static constexpr const char* kNibName = "OVHeadphoneCollectionItem";
    static constexpr double kWidth = 130;
    static constexpr double kHeight = 141;
    static constexpr const char* kSystemSpeakersKey = "system speakers";
    static constexpr const char* kNormalSuffix = "-normal";
    static constexpr const char* kSelectedSuffix = "-selected";
    static constexpr ui::Color kChosenCaptionColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1.0);
    static constexpr ui::Color kCaptionColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.5);

    OVHeadphoneCollectionItem();
    ~OVHeadphoneCollectionItem() override;

    static void registerNib();

    // Outlets, set by the nib.
    std::shared_ptr<ui::TextField> headphoneType;
    std::shared_ptr<ui::Button> headphoneImage;

    std::weak_ptr<OVHeadphoneCollectionItemDelagate> delegate;
    std::shared_ptr<OVHeadphoneSettingsModel> headphoneDatModel;

    std::shared_ptr<ui::View> collectionItemView() override;

    // Fills the tile for position `p`: caption, tool tip, pictures, tag, the chosen look and availability.
    void configure(int64_t position);
    // The picture button's action: stores the kind of the sender's tag.
    void didSelectHeadphone(ui::ActionTarget* sender);
    // On: the selected picture and a white caption; off: the normal picture and a dim caption.
    void setChosen(bool chosen);
    bool isChosen() const;

    // The picture names of a kind's key (its lower-cased name) on a computer of that family: "<key>-normal" and
    // "<key>-selected", except the "system speakers" key (or the system-speakers kind) whose pictures show a desktop
    // ("mac_system-...") or a laptop ("macbook_system-...") by the family.
    struct Pictures {
        std::string normal;
        std::string selected;
    };
    static Pictures picturesFor(const std::string& key, int64_t profileIdentifier, const OVMacDevice* family);
    // The desktop families (iMac, Mac mini, Mac Pro, Mac Studio); the rest are laptops.
    static bool isDesktopFamily(const OVMacDevice* family);
    // The caption as shown, upper-cased; its colour follows the chosen look.
    const std::string& caption() const { return caption_; }

private:
    std::string caption_;
};
