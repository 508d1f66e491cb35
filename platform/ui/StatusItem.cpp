#include "platform/ui/StatusItem.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusNotifierItem.h"

#include <cmath>

namespace ui {
namespace {

// The image as the tray wants it: un-premultiplied ARGB, most significant byte first, template images in white.
StatusNotifierItem::Pixmap pixmapOf(const Image& image, int pixels) {
    std::shared_ptr<Image> tinted = image.isTemplate() ? image.tintedWithColor(Color::whiteColor()) : nullptr;
    const Image& drawn = tinted ? *tinted : image;
    CairoCanvas canvas({static_cast<double>(pixels), static_cast<double>(pixels)});
    GraphicsContext context(canvas);
    Size s = drawn.size();
    double scale = std::min(pixels / std::max(s.width, 1.0), pixels / std::max(s.height, 1.0));
    Rect target((pixels - s.width * scale) / 2, (pixels - s.height * scale) / 2, s.width * scale, s.height * scale);
    context.drawImage(drawn, target, {}, CompositingOperation::SourceOver, 1.0, false);
    StatusNotifierItem::Pixmap pixmap{pixels, pixels, {}};
    pixmap.argb.reserve(static_cast<size_t>(pixels) * pixels * 4);
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            Color c = canvas.pixelAt(x, y);
            for (double component : {c.alphaComponent(), c.redComponent(), c.greenComponent(), c.blueComponent()}) {
                pixmap.argb.push_back(static_cast<uint8_t>(std::lround(component * 255.0)));
            }
        }
    }
    return pixmap;
}

} // namespace

StatusItem::StatusItem(Key, StatusBar& bar, double length) : bar_(&bar), length_(length) {}

StatusItem::~StatusItem() = default;

std::shared_ptr<StatusItem> StatusItem::make(StatusBar& bar, double length) {
    auto item = std::make_shared<StatusItem>(Key{}, bar, length);
    item->button_ = std::make_shared<StatusBarButton>(Rect(0, 0, StatusBar::kThickness, StatusBar::kThickness), *item);
    return item;
}

void StatusItem::setLength(double length) {
    length_ = length;
    if (bar_) {
        bar_->layoutItems();
    }
}

void StatusItem::setVisible(bool visible) {
    visible_ = visible;
    if (tray_) {
        tray_->setActive(visible);
    }
    if (bar_) {
        bar_->layoutItems();
    }
}

bool StatusItem::isInTray() const {
    return tray_ && tray_->isInTray();
}

double StatusItem::width() const {
    if (length_ == StatusBar::kSquareLength) {
        return StatusBar::kThickness;
    }
    if (length_ < 0) {
        return button_->intrinsicContentSize().width;
    }
    return length_;
}

bool StatusItem::popUpMenu() {
    if (!menu_) {
        return false;
    }
    Rect onScreen = button_->convertRectToScreen(button_->bounds());
    button_->setHighlighted(true);
    bool chosen = menu_->popUpMenuPositioningItem(nullptr, {onScreen.minX(), onScreen.minY() - 1.0}, nullptr);
    button_->setHighlighted(false);
    return chosen;
}

void StatusItem::trayClicked(int x, int y) {
    auto keep = shared_from_this();
    auto screens = Screen::screens();
    double height = screens.empty() ? 0.0 : screens.front().frame().maxY();
    if (bar_) {
        // The tray's point is the icon's middle: the button goes there, its top half a bar above.
        bar_->placeItemAt(*this, x, height - y + StatusBar::kThickness / 2.0);
    }
    button_->performClick(nullptr);
}

void StatusItem::buttonImageChanged() {
    if (bar_) {
        bar_->layoutItems();
    }
    if (tray_) {
        std::vector<StatusNotifierItem::Pixmap> pixmaps;
        if (auto image = button_->image()) {
            pixmaps.push_back(pixmapOf(*image, 22));
            pixmaps.push_back(pixmapOf(*image, 44));
        }
        tray_->setIcon(std::move(pixmaps));
    }
}

void StatusItem::attachTray(std::unique_ptr<StatusNotifierItem> tray) {
    tray_ = std::move(tray);
    buttonImageChanged();
}

} // namespace ui
