// The interface "OVOutlineColumn": the source column's top bar (a click gives the outline the keyboard; its close
// button closes the browser) over the scrolled source outline with its one column.

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/controls/OVResponderChainView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"

#include <mutex>

namespace {

constexpr double kWidth = 216;
constexpr double kHeight = 577;
constexpr double kTopHeight = 40;
constexpr double kCloseSize = 24;
constexpr const char* kCloseImage = "close_library";
constexpr const char* kColumnIdentifier = "SourceColumn";

bool build(ui::ActionTarget& target) {
    // The loader passes the owner as a general action target. Any other class is refused before a
    // view is made, because the outlets below exist only on the source column.
    auto* owner = dynamic_cast<OVBrowserSourceColumn*>(&target);
    if (!owner) {
        return false;
    }
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    content->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);

    // The origin is at the bottom left, so the bar starts at 577 - 40 = 537, exactly where the
    // scroll view below it ends. The flexible lower margin keeps it at the top when the height
    // changes.
    auto top = std::make_shared<OVResponderChainView>(ui::Rect{0, kHeight - kTopHeight, kWidth, kTopHeight});
    top->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    auto close = ui::Button::buttonWithImage(ui::Image::named(kCloseImage), owner,
                                             ui::Action("closeLibrary:", &OVBrowserSourceColumn::closeLibrary));
    // 216 - 24 - 8 = 184 across and (40 - 24) / 2 = 8 up, which leaves 8 points at the right,
    // above and below.
    close->setFrame({kWidth - kCloseSize - 8, (kTopHeight - kCloseSize) / 2, kCloseSize, kCloseSize});
    close->setBordered(false);
    close->setAutoresizingMask(ui::View::kMinXMargin);
    top->addSubview(close);
    content->addSubview(top);

    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, kWidth, kHeight - kTopHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    auto outline = std::make_shared<OVOutlineView>(ui::Rect{0, 0, kWidth, kHeight - kTopHeight});
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(kWidth);
    outline->addTableColumn(column);
    outline->setIndentationPerLevel(0);
    scroll->setDocumentView(outline);
    content->addSubview(scroll);

    // The outline outlet is weak, so the outline lives on through the scroll view in this tree,
    // which contentView keeps alive.
    owner->contentView = content;
    owner->outlineView = outline;
    owner->topView = top;
    return true;
}

} // namespace

void OVBrowserSourceColumn::registerNib() {
    // Both make() and the browser's startup call this; the flag turns every later call into a
    // no-op.
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
