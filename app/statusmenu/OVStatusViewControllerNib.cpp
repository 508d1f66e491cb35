// The status view's nib, its appearance steps and its last row (open the main window, quit).

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVEqualizerTableCellView.h"
#include "app/controls/OVOutputDeviceCellView.h"
#include "app/controls/OVPopOverView.h"
#include "app/controls/OVShowOrvoWindowTableCellView.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"
#include "app/eqpanels/OVAutoEQTableCellView.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVContentSourceTableCellView.h"
#include "app/statusmenu/OVOtherAppsTableCell.h"
#include "app/statusmenu/OVOtherAppsTableHeaderView.h"
#include "app/statusmenu/OVStatusAutoEQSection.h"
#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusMiniPlayerCell.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/statusmenu/OVStatusmenuOverlay.h"
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <mutex>
#include <optional>

namespace {

constexpr const char* kColumnIdentifier = "StatusMenuColumn";
constexpr double kOffTextWidth = 200;
constexpr double kOffTextHeight = 16;
constexpr double kOnButtonSize = 40;
constexpr double kOpenButtonOffset = 10;

// Falls back to the key itself, both when there is no main bundle and as the default handed to the
// lookup, so keys are written as readable English text such as "Quit".
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Font, colour and paragraph style travel inside the string, so a button can swap its normal and
// hover titles whole. A title too long for its button, as a translation may be, loses its end
// rather than wrapping to a second line.
ui::AttributedString rowTitle(const std::string& text, const ui::Font& font, const ui::Color& colour,
                              ui::TextAlignment alignment) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = colour;
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

// Every row identifier gets the laid-out cell its row is built from.
void registerCellFactories(ui::TableView& table) {
    using C = OVStatusViewController;
    // The identifiers must be the very ones the rows are later requested by: makeOrvoWindowRow(),
    // for example, asks the table for kOrvoWindowIdentifier and casts the result to the class
    // whose makeCell() is registered here. A row identifier without a factory would have no cell
    // to build from.
    table.registerViewFactory(C::kGainLiftIdentifier, [] { return OVStatusBoostSection::makeGainLiftCell(); });
    table.registerViewFactory(C::kContentSourceIdentifier, [] { return OVContentSourceTableCellView::makeCell(); });
    table.registerViewFactory(C::kSurroundingIdentifier, [] { return OVSurroundingEffectTableCellView::makeCell(); });
    table.registerViewFactory(C::kAutoEQIdentifier, [] { return OVStatusAutoEQSection::makeAutoEQCell(); });
    table.registerViewFactory(C::kEqualizerIdentifier, [] { return OVEqualizerTableCellView::makeCell(); });
    // The preset list comes from the equalizer's cell class but through a different factory, so it
    // needs an identifier of its own to get the other layout.
    table.registerViewFactory(C::kPresetIdentifier, [] { return OVEqualizerTableCellView::makePresetListCell(); });
    table.registerViewFactory(C::kOutputDevicesIdentifier, [] { return OVOutputDeviceCellView::makeCell(); });
    table.registerViewFactory(C::kMiniPlayerIdentifier, [] { return OVStatusMiniPlayerCell::makeCell(); });
    table.registerViewFactory(C::kOrvoWindowIdentifier, [] { return OVShowOrvoWindowTableCellView::makeCell(); });
    table.registerViewFactory(C::kOtherAppsHeaderIdentifier, [] { return OVOtherAppsTableHeaderView::makeCell(); });
    table.registerViewFactory(C::kAppListIdentifier, [] { return OVOtherAppsTableCell::makeCell(); });
}

// Builds the view tree in code and hands it to the controller that loads the nib. Any other owner
// is refused with false before anything is built, since the outlets set at the end exist only on
// this controller.
bool buildStatusView(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVStatusViewController*>(&owner);
    if (!controller) {
        return false;
    }
    // Only a starting size. The host is later told the height the rows need, and the masks below
    // make the contents follow.
    const ui::Rect frame(0, 0, OVStatusMenuPanel::kWidth, OVStatusViewController::kBaseHeight);
    auto root = std::make_shared<OVPopOverView>(frame);

    auto scroll = std::make_shared<ui::ScrollView>(frame);
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setDrawsBackground(false);
    scroll->setHasVerticalScroller(false);
    auto table = std::make_shared<ui::TableView>(frame);
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(OVStatusMenuPanel::kWidth);
    table->addTableColumn(column);
    table->setStyle(ui::TableView::Style::Plain);
    // With no gaps the table is exactly as tall as its rows together: rows of 56, 56 and 49 take
    // 161. Any spacing would have to be added to the heights reported to the host, or the last row
    // would be cut off.
    table->setIntercellSpacing({0, 0});
    table->setSelectionHighlightStyle(ui::TableViewSelectionHighlightStyle::None);
    registerCellFactories(*table);
    // The cell factories are registered before this point, so a row requested as soon as the table
    // has its data source already finds its cell.
    table->setDataSource(controller);
    table->setDelegate(controller);
    scroll->setDocumentView(table);
    root->addSubview(scroll);

    // The effects-off cover stays out of the view until the boost row puts it over the rows.
    auto overlay = std::make_shared<OVStatusmenuOverlay>(frame);
    // The label gets its wording, font and colour later, from configureOffText() once the view has
    // loaded.
    auto offText = ui::TextField::labelWithString("");
    // Centred across and placed 8 points past the button's edge. With the base height of 285 the
    // button spans 122.5 to 162.5, and the label starts at 142.5 + 20 + 8 = 170.5.
    offText->setFrame(ui::Rect((frame.width() - kOffTextWidth) / 2, frame.height() / 2 + kOnButtonSize / 2 + 8,
                               kOffTextWidth, kOffTextHeight));
    offText->setAlignment(ui::TextAlignment::Center);
    // Flexible margins on all four sides keep the label's size and share out the extra room when
    // the cover is resized. The button below has the same mask, so the two stay centred together.
    offText->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin |
                                 ui::View::kMaxYMargin);
    auto onButton = std::make_shared<ui::Button>(ui::Rect((frame.width() - kOnButtonSize) / 2,
                                                          (frame.height() - kOnButtonSize) / 2, kOnButtonSize,
                                                          kOnButtonSize));
    onButton->setBordered(false);
    onButton->setTitle("");
    onButton->setImage(ui::Image::named("volume_column_power"));
    onButton->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin |
                                  ui::View::kMaxYMargin);
    overlay->addSubview(offText);
    overlay->addSubview(onButton);

    // The outlets are filled before the view is set, because viewDidLoad() works through them and
    // skips what is null. The overlay is not a subview of the root, so the controller's outlet is
    // what keeps it alive after this function returns.
    controller->popOverView = root;
    controller->mTableView = table;
    controller->overlayView = overlay;
    controller->orvoOnButton = onButton;
    controller->orvoOffText = offText;
    controller->setView(root);
    return true;
}

} // namespace

// Can be called repeatedly, from registerClass() or directly; the flag lets the nib be registered
// once per process.
void OVStatusViewController::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, buildStatusView); });
}

// The nib goes first, so a controller made through the class registry can load its view at once.
void OVStatusViewController::registerClass() {
    registerNib();
    ui::ClassRegistry::registerClass(kClassName, [] { return std::make_shared<OVStatusViewController>(); });
}

void OVStatusViewController::loadView() {
    ui::ViewController::loadView();
}

// Runs after the nib has set the outlets and applies what depends on where the view is shown, in
// the status menu or in the pop-over. That choice is read here once per load, so the controller
// must know its place before its view is loaded.
void OVStatusViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    OVStatusMenuServices::shared().refreshMediaItem();
    if (mTableView) {
        if (ui::ScrollView* scroll = ui::ScrollView::enclosingScrollView(*mTableView)) {
            // The layer is requested first, since a view without one has no corners to round; the
            // null check covers a view that still gives none.
            scroll->setWantsLayer(true);
            if (ui::Layer* layer = scroll->layer()) {
                layer->setCornerRadius(kScrollCornerRadius);
            }
        }
    }
    if (popOverView) {
        popOverView->setBackgroundColor(isStatusMenu() ? OVThemeColor::clearBackground()
                                                       : OVThemeColor::darkBackground());
    }
    if (mTableView) {
        // In the pop-over the table keeps the background it was created with; only the menu's
        // table is made clear, to match the clear root view behind it.
        if (isStatusMenu()) {
            mTableView->setBackgroundColor(OVThemeColor::clearBackground());
        }
        mTableView->setStyle(ui::TableView::Style::Plain);
    }
    configureOffText();
}

void OVStatusViewController::configureOffText() {
    if (!orvoOffText) {
        return;
    }
    // The 256.0 keeps the division in floating point: 255 / 256.0 is about 0.996, nearly full
    // white, while 255 / 256 in integers would be 0 and give black. The last argument, 0.7, is the
    // opacity.
    orvoOffText->setTextColor(ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, 0.7));
    orvoOffText->setFont(ui::Font::systemFont(12));
    orvoOffText->setStringValue(localized("Orvo is OFF!"));
}

// Runs on every appearance, so it brings up to date what may have changed while the view was
// hidden: the playback flag, the rows and the effects-off cover.
void OVStatusViewController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    // Stored before the reload, so whatever the reload asks of this controller sees the present
    // answer and not that of the last appearance.
    shouldShowPlaybackState_ = isContentSourceShown();
    reloadTable();
    // A state that was never stored reads as false and so counts as off. The pop-over skips this
    // block and gets no cover here.
    if (!OVDefaults::sharedDefaults()->boolForKey(kOrvoStateKey, false) && isStatusMenu()) {
        // The view can appear many times while the state stays off, so a cover left from last time
        // is taken away first. The boost row is then refreshed, and the cover goes on last, over
        // rows that are already current.
        boostSection().removeEffectsOffOverlay();
        boostSection().refreshBoostRow();
        boostSection().showEffectsOffOverlay();
    }
    // This only ever raises the flag: when 3D is no longer disabled, an earlier true stays. Before
    // setUpViewModels() there is no effectVM and the flag is left alone.
    if (effectVM && effectVM->shouldDisable3D()) {
        shouldShowHeadphoneAlert = true;
    }
}

// ---- The open-and-quit row.

std::shared_ptr<ui::View> OVStatusViewController::makeOrvoWindowRow(ui::TableView& table) {
    // A missing cell or one of another class both end as null here, and the caller gets no view
    // for the row.
    auto cell = std::dynamic_pointer_cast<OVShowOrvoWindowTableCellView>(
        table.makeViewWithIdentifier(kOrvoWindowIdentifier, this));
    if (!cell) {
        return nullptr;
    }
    const ui::Color& clear = OVThemeColor::clearBackground();
    // Each button is optional: if the cell lacks one, the rest of the row is still set up. As the
    // table may hand back a used cell, everything is assigned anew and nothing relies on earlier
    // values.
    if (const auto& open = cell->showOrvoWindow) {
        const std::string text = localized("Open Orvo...");
        open->setOffset(kOpenButtonOffset);
        open->setShouldHandleHoverState(true);
        open->setNormalText(rowTitle(text, ui::Font::italicSystemFont(12), OVThemeColor::statusRowText(),
                                     ui::TextAlignment::Natural));
        open->setHoverText(rowTitle(text, ui::Font::italicSystemFont(12), OVThemeColor::statusButtonTitle(),
                                    ui::TextAlignment::Natural));
        // The normal text is what the button shows until the pointer first leaves it.
        open->setAttributedTitle(*open->normalText());
        open->setImage(ui::Image::named("open_orvo"));
        open->setNormalImage(ui::Image::named("open_orvo"));
        open->setHoverImage(ui::Image::named("open_orvo_hover"));
        // No fill rather than a clear one: the button fills by copying, and clear would punch through the window.
        open->setBackgroundColor(std::nullopt);
        open->setTarget(this);
        open->setAction(ui::Action("showOrvoWindow:", &OVStatusViewController::showOrvoWindow));
    }
    if (const auto& quit = cell->quitOrvoWindow) {
        const std::string text = localized("Quit");
        quit->setShouldHandleHoverState(true);
        quit->setNormalText(
            rowTitle(text, ui::Font::systemFont(12), OVThemeColor::statusRowText(), ui::TextAlignment::Center));
        quit->setAttributedTitle(*quit->normalText());
        quit->setHoverText(rowTitle(text, ui::Font::systemFont(12), OVThemeColor::statusButtonTitleAlt(),
                                    ui::TextAlignment::Center));
        quit->setBackgroundColor(std::nullopt);
        quit->setTarget(this);
        quit->setAction(ui::Action("quitAction:", &OVStatusViewController::quitAction));
    }
    // In the menu the cell is clear like the table and root behind it; in the pop-over it paints
    // the section colour over the dark root.
    cell->setBackgroundColor(isStatusMenu() ? clear : OVThemeColor::popOverSectionBackground());
    if (cell->verticalline) {
        cell->verticalline->setLineColor(OVThemeColor::statusSeparator());
    }
    cell->setNeedsDisplay(true);
    return cell;
}

void OVStatusViewController::showOrvoWindow(ui::ActionTarget*) {
    OVStatusMenuServices::shared().openMainWindow();
    // The host is held weakly and may be gone. The main window then still opens, and there is
    // nothing to close.
    if (auto host = delegate().lock()) {
        host->closeStatusView();
    }
}

void OVStatusViewController::quitAction(ui::ActionTarget*) {
    OVStatusMenuServices::shared().terminateApplication();
}
