/*
 * Registers a builder for the tip's view during static initialisation and writes a tip's text into
 * its label. The builder refuses an owner of another type; otherwise it hands the controller both
 * the view and tipLabel1.
 */
#include "app/controls/OVCustomToolTipVC.h"

#include "app/controls/OVFont.h"

#include "platform/ui/Nib.h"

namespace {

bool registered = [] {
    ui::Nib::registerNib(OVCustomToolTipVC::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVCustomToolTipVC*>(&owner);
        if (!controller) {
            return false;
        }
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 220, 36));
        auto label = ui::TextField::labelWithString("");
        label->setFrame({10, 8, 200, 20});
        label->setFont(OVFont::defaultRegularFontWithSize(12));
        view->addSubview(label);
        controller->tipLabel1 = label;
        controller->setView(view);
        return true;
    });
    return true;
}();

} // namespace

OVCustomToolTipVC::OVCustomToolTipVC() : ui::ViewController(kNibName) {}

void OVCustomToolTipVC::updateToolTip(const OVToolTip& toolTip) {
    // The builder is what sets tipLabel1, so without this the first text would be dropped.
    loadViewIfNeeded();
    if (tipLabel1) {
        tipLabel1->setStringValue(toolTip.tipDescription.value_or("") + toolTip.hotKeyString.value_or(""));
    }
}
