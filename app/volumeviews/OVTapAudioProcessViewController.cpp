/*
 * Shows a snapshot of the captured processes as checkbox rows and sends each click back as a
 * changed record. Construction loads the nib, which sets the outlets and calls awakeFromNib; the
 * list has no rows until reloadProcesses reads the ids and their records from source_. The table
 * then asks for its rows, and each filled checkbox carries its row number as its tag. A click uses
 * that tag to find the process again, so the ids must not change without a reload of the table.
 */
#include "app/volumeviews/OVTapAudioProcessViewController.h"

#include "app/controls/OVFont.h"
#include "app/director/OrvoDirector.h"
#include "app/volumeviews/OVTapAudioProcessTableCellView.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TableView.h"

#include <string>

namespace {

constexpr const char* kColumnIdentifier = "TapAudioProcessColumn";
constexpr ui::Color kTitleColor = ui::Color::rgb(195 / 256.0, 201 / 256.0, 219 / 256.0);

// Fails for an owner of another class. The outlets are set and the table is put into its scroll
// view before awakeFromNib runs, since that method returns early without a table and looks for the
// enclosing scroll view.
bool buildNib(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<OVTapAudioProcessViewController*>(&owner);
    if (!controller) {
        return false;
    }
    const ui::Rect frame(0, 0, OVTapAudioProcessViewController::kWidth, OVTapAudioProcessViewController::kHeight);
    auto root = std::make_shared<ui::View>(frame);
    auto scrollView = std::make_shared<ui::ScrollView>(frame);
    scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(false);
    scrollView->setAutohidesScrollers(true);
    auto table = std::make_shared<ui::TableView>(frame);
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(frame.width());
    table->addTableColumn(column);
    table->setRowHeight(OVTapAudioProcessViewController::kRowHeight);
    table->setIntercellSpacing({0, 0});
    // The width is captured by value because `frame` is a local, while the table can call the
    // factory long after this function has returned.
    table->registerViewFactory(OVTapAudioProcessTableCellView::kIdentifier, [controller, width = frame.width()] {
        return OVTapAudioProcessTableCellView::makeCell(width, controller);
    });
    table->setDataSource(controller);
    table->setDelegate(controller);
    scrollView->setDocumentView(table);
    root->addSubview(scrollView);
    controller->view = root;
    controller->applistView = table;
    controller->awakeFromNib();
    return true;
}

// Process 301 gives "301", the form in which the info dictionary names its records.
std::string processKey(hal::ObjectID process) {
    return std::to_string(static_cast<int32_t>(process));
}

// Gives null both for an unknown key and for an entry that is not a dictionary. Don't keep the
// result across readProcessInfo, which clears the records.
const fnd::Dictionary* recordFor(const fnd::Dictionary& processes, const std::string& key) {
    const auto entry = processes.find(key);
    return entry == processes.end() ? nullptr : entry->second.asDictionary();
}

} // namespace

OVTapAudioProcessViewController::Source OVTapAudioProcessViewController::Source::director() {
    Source source;
    // The director is looked up at each call, so the source holds no reference to it.
    source.processList = [] { return OrvoDirector::director().ordereredAudioProcessList(); };
    source.processInfo = [] { return OrvoDirector::director().getAudioProcessInfo(); };
    source.updateProcessInfo = [](const fnd::Value& change) {
        OrvoDirector::director().updateAudioProcessInfo(change);
    };
    return source;
}

OVTapAudioProcessViewController::OVTapAudioProcessViewController(Source source) : source_(std::move(source)) {
    // The name must be registered before it can be loaded. Doing it here too lets a list be made
    // without the start-up call having run.
    registerNib();
    ui::Nib::loadNibNamed(kNibName, *this);
}

OVTapAudioProcessViewController::~OVTapAudioProcessViewController() {
    // The table keeps plain pointers to its data source and delegate.
    if (applistView) {
        applistView->setDataSource(nullptr);
        applistView->setDelegate(nullptr);
    }
}

void OVTapAudioProcessViewController::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

void OVTapAudioProcessViewController::awakeFromNib() {
    if (!applistView) {
        return;
    }
    applistView->setBackgroundColor(OVTapAudioProcessTableCellView::kBackgroundColor);
    if (ui::ScrollView* scrollView = ui::ScrollView::enclosingScrollView(*applistView)) {
        scrollView->setAppearance(ui::Appearance::kAqua);
    }
}

void OVTapAudioProcessViewController::reloadProcesses() {
    // A source without this function and one that returns no list both end as zero rows.
    orderedAudioProcesses_ = source_.processList ? source_.processList().value_or(std::vector<hal::ObjectID>{})
                                                 : std::vector<hal::ObjectID>{};
    // Must come before reloadData, because filling a row looks up its record in audioProcesses_.
    readProcessInfo();
    if (applistView) {
        applistView->reloadData();
    }
}

void OVTapAudioProcessViewController::readProcessInfo() {
    // Clearing first means that absent info, or info that is not a dictionary, leaves no records
    // instead of the previous ones.
    audioProcesses_.clear();
    const std::optional<fnd::Value> info = source_.processInfo ? source_.processInfo() : std::nullopt;
    if (info && info->asDictionary()) {
        audioProcesses_ = *info->asDictionary();
    }
}

int OVTapAudioProcessViewController::numberOfRowsInTableView(ui::TableView&) {
    return static_cast<int>(orderedAudioProcesses_.size());
}

std::optional<double> OVTapAudioProcessViewController::tableViewHeightOfRow(ui::TableView&, int) {
    return kRowHeight;
}

std::shared_ptr<ui::View> OVTapAudioProcessViewController::tableViewViewForTableColumn(ui::TableView& table,
                                                                                       ui::TableColumn*, int row) {
    if (row < 0 || static_cast<size_t>(row) >= orderedAudioProcesses_.size()) {
        // A row outside the snapshot gets an empty cell, so the table still receives a view.
        return std::make_shared<ui::TableCellView>();
    }
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(OVTapAudioProcessTableCellView::kIdentifier, this);
    auto* cell = dynamic_cast<OVTapAudioProcessTableCellView*>(view.get());
    const fnd::Dictionary* record =
        recordFor(audioProcesses_, processKey(orderedAudioProcesses_[static_cast<size_t>(row)]));
    // A listed process without a record keeps its row, but the cell goes back as the table handed
    // it over, with no title, state or tag set here.
    if (!cell || !cell->appNameField || !record) {
        return view;
    }
    const auto state = record->find(kAddStateKey);
    // A missing or non-numeric state counts as unchecked.
    const bool added = state != record->end() && state->second.isNumber() && state->second.boolValue();
    // A record without a name shows its process id.
    const auto name = record->find(kProcessNameKey);
    const std::string title = name != record->end() && name->second.isString()
                                  ? name->second.stringValue()
                                  : processKey(orderedAudioProcesses_[static_cast<size_t>(row)]);
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(kTitleFontSize);
    attributes.foregroundColor = kTitleColor;
    attributes.paragraphStyle = paragraph;
    // The two leading spaces set the title off from the box: "Player" becomes "  Player".
    cell->appNameField->setAttributedTitle(ui::AttributedString("  " + title, attributes));
    cell->appNameField->setState(added ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    // didTapAudioProcess relies on this tag to get from the button back to the process.
    cell->appNameField->setTag(row);
    return view;
}

// Expects the button to hold its new state already, as that state is what gets sent. A null
// sender, a tag outside the snapshot or a process without a record ends the call with nothing sent
// and nothing reloaded.
void OVTapAudioProcessViewController::didTapAudioProcess(ui::Button* sender) {
    if (!sender || orderedAudioProcesses_.empty()) {
        return;
    }
    const int row = sender->tag();
    if (row < 0 || static_cast<size_t>(row) >= orderedAudioProcesses_.size()) {
        return;
    }
    const std::string key = processKey(orderedAudioProcesses_[static_cast<size_t>(row)]);
    const fnd::Dictionary* record = recordFor(audioProcesses_, key);
    if (!record) {
        return;
    }
    // The whole record is copied, so its other entries, such as the name, travel with the new
    // state.
    fnd::Dictionary changed = *record;
    // The state goes out as the integer 1 or 0, not as a boolean.
    changed[kAddStateKey] = fnd::Value(static_cast<int64_t>(sender->state() == ui::kControlStateValueOn ? 1 : 0));
    fnd::Dictionary change;
    // Only the clicked process is in the change: unchecking 301 sends {"301": {"ProcessName":
    // "Player", "AddState": 0}}.
    change[key] = fnd::Value(std::move(changed));
    if (source_.updateProcessInfo) {
        source_.updateProcessInfo(fnd::Value(std::move(change)));
    }
    // The records are copies of the capture's, so the row shows what the capture kept only after reading them again;
    // the rows themselves stay as the last reload left them.
    readProcessInfo();
    if (applistView) {
        // Fills the rows again from the records just read, so a change that was not taken puts the
        // checkbox back to its old state.
        applistView->reloadData();
    }
}
