/*
 * Builds the surround effect's table cell in code and lets its headphone notice go away after a
 * mouse press. While the notice shows, an application-wide event monitor watches for input; a left
 * or right press starts a delayed call, which asks the delegate to hide the notice. Handlers and
 * delayed calls hold the cell weakly, and the cell keeps the monitor's token so that it can remove
 * it.
 */
#include "app/effectsui/OVSurroundingEffectTableCellView.h"

#include "app/controls/OVAdaptiveGradientCenteredSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/effectsui/OVSurrounTableViewDelegate.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextField.h"

OVSurroundingEffectTableCellView::OVSurroundingEffectTableCellView(ui::Rect frame) : ui::TableCellView(frame) {}

OVSurroundingEffectTableCellView::~OVSurroundingEffectTableCellView() {
    // The application would otherwise keep the monitor and go on calling a handler whose cell is
    // gone.
    removeMonitor();
}

std::shared_ptr<OVSurroundingEffectTableCellView> OVSurroundingEffectTableCellView::makeCell() {
    // The cell must be owned by a shared_ptr, because weak_from_this gives an empty pointer
    // otherwise and the monitor would do nothing.
    auto cell = std::make_shared<OVSurroundingEffectTableCellView>(ui::Rect{{0, 0}, kCellSize});
    cell->button = std::make_shared<OVButtonBackgroundView>(ui::Rect{12, 52, 40, 22});
    cell->surroundTextField = ui::TextField::labelWithString("");
    cell->surroundTextField->setFrame({60, 54, 228, 18});
    // The frames are fixed for kCellSize. Title, slider and the notice's button share a right edge
    // at 288: 60 + 228 and 244 + 44.
    cell->surroundIntensitySlider = std::make_shared<OVAdaptiveGradientCenteredSlider>(ui::Rect{60, 32, 228, 16});
    cell->headphoneDisconnActiveButton = std::make_shared<OVCustomImageView>(ui::Rect{12, 6, 22, 22});
    cell->headphoneDisconnText1 = ui::TextField::labelWithString("");
    cell->headphoneDisconnText1->setFrame({40, 16, 196, 14});
    cell->headphoneDisconnText2 = ui::TextField::labelWithString("");
    cell->headphoneDisconnText2->setFrame({40, 2, 196, 14});
    cell->headphoneDisconnNormalButton = std::make_shared<OVButtonBackgroundView>(ui::Rect{244, 6, 44, 20});
    cell->addSubview(cell->button);
    cell->addSubview(cell->surroundTextField);
    cell->addSubview(cell->surroundIntensitySlider);
    cell->addSubview(cell->headphoneDisconnActiveButton);
    cell->addSubview(cell->headphoneDisconnText1);
    cell->addSubview(cell->headphoneDisconnText2);
    cell->addSubview(cell->headphoneDisconnNormalButton);
    cell->setTextField(cell->surroundTextField);
    return cell;
}

void OVSurroundingEffectTableCellView::registerClass() {
    ui::ClassRegistry::registerClass(kClassName, [] { return makeCell(); });
}

void OVSurroundingEffectTableCellView::drawRect(const ui::Rect&) {
    ui::Color::clear().setFill();
    // Fills the whole bounds, not just the dirty part. Clear colour erases under a copy operation
    // but changes nothing under source-over, so the result depends on the operation in force.
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}

void OVSurroundingEffectTableCellView::hideHeadphoneAlert() {
    if (auto owner = delegate.lock()) {
        owner->hideHeadphoneAlert();
    }
}

std::optional<ui::Event> OVSurroundingEffectTableCellView::hideHeadphoneAlertLater(const ui::Event& event) {
    // Key presses reach this method through the monitor's mask too, but they do not start the
    // delay.
    if (event.type() == ui::Event::Type::LeftMouseDown || event.type() == ui::Event::Type::RightMouseDown) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        // The delay lets the press reach its target before the notice goes. Every press queues its
        // own call, and a cell destroyed meanwhile is skipped.
        fnd::DispatchQueue::main()->after(kHideDelay, [weak] {
            if (auto cell = std::dynamic_pointer_cast<OVSurroundingEffectTableCellView>(weak.lock())) {
                cell->hideHeadphoneAlert();
            }
        });
    }
    // Handing the event back lets it continue to its view; an empty result would swallow it.
    return event;
}

void OVSurroundingEffectTableCellView::monitorEventsWhileNoticeShows() {
    // Repeated calls must leave a single monitor, since overwriting the token would make the
    // earlier one impossible to remove.
    removeMonitor();
    // The handler holds the cell weakly: the monitor lives in the application, the cell in its table.
    std::weak_ptr<ui::View> weak = weak_from_this();
    const uint64_t mask = ui::Event::maskFor(ui::Event::Type::LeftMouseDown) |
                          ui::Event::maskFor(ui::Event::Type::RightMouseDown) |
                          ui::Event::maskFor(ui::Event::Type::KeyDown);
    localMonitor = ui::Event::addLocalMonitorForEventsMatchingMask(mask, [weak](const ui::Event& event) {
        if (auto cell = std::dynamic_pointer_cast<OVSurroundingEffectTableCellView>(weak.lock())) {
            return cell->hideHeadphoneAlertLater(event);
        }
        return std::optional<ui::Event>(event);
    });
}

void OVSurroundingEffectTableCellView::removeMonitor() {
    if (localMonitor) {
        ui::Event::removeMonitor(*localMonitor);
        // Clearing the token makes another call harmless, as when the destructor runs after the
        // monitor was already removed.
        localMonitor.reset();
    }
}
