/*
 * Runs the status menu's table: decides which rows stand in it, how high they are and which
 * section builds each cell. The list from rowKinds is the common source for count, identifiers,
 * heights and cells, so these agree as long as mode and conditions stay the same. Sections hold a
 * reference to the controller and work on the view models it creates in setUpViewModels and drops
 * in tearDown. After a change of mode or conditions, refreshLayout re-reads whether the
 * content-source row is shown, tells the host the new height and reloads the table.
 */
#include "app/statusmenu/OVStatusViewController.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/statusmenu/OVStatusAutoEQSection.h"
#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusContentSourceSection.h"
#include "app/statusmenu/OVStatusDeviceSection.h"
#include "app/statusmenu/OVStatusEqualizerSection.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusPlayerSection.h"
#include "app/statusmenu/OVStatusSurroundSection.h"
#include "app/volume/OVAudioClient.h"
#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVOtherAppsVolumeVM.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <utility>

// Each section receives this controller while it is still being constructed. The panel base is
// complete by then, but the view models come later, in setUpViewModels.
OVStatusViewController::OVStatusViewController()
    : OVStatusMenuPanel(std::string(kNibName)),
      boost_(std::make_unique<OVStatusBoostSection>(*this)),
      surround_(std::make_unique<OVStatusSurroundSection>(*this)),
      contentSource_(std::make_unique<OVStatusContentSourceSection>(*this)),
      autoEQ_(std::make_unique<OVStatusAutoEQSection>(*this)),
      equalizer_(std::make_unique<OVStatusEqualizerSection>(*this)),
      devices_(std::make_unique<OVStatusDeviceSection>(*this)),
      player_(std::make_unique<OVStatusPlayerSection>(*this)) {
    registerNib();
}

OVStatusViewController::~OVStatusViewController() {
    // Also covers an owner that never called tearDown itself. The table is then cut off, so that
    // it cannot ask a destroyed controller for rows.
    tearDown();
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
}

// ---- View models.

void OVStatusViewController::setUpViewModels() {
    const OVEffectsPanelsServices& services = OVStatusMenuServices::shared().viewModels;
    volumeVM = std::make_shared<OVVolumeBoostVM>(services);
    equalizerVM = std::make_shared<OVEqualizerVM>(services);
    effectVM = std::make_shared<OVEffectsVM>(services);
    applistVM = std::make_shared<OVOtherAppsVolumeVM>();
    // The effects view model's own model for 3D surround, so both hear the same changes.
    surroundVM = effectVM->surroundModel();
    // The sections bind to the view models, so all of these must exist before the three calls.
    boostSection().bindBoostCallbacks();
    equalizerSection().bindEqualizerCallback();
    surroundSection().bindSurroundValueChange();
    registerObservers();
    // Made as the status menu opens: from now until its tear-down the menu stands above the notices.
    if (isStatusMenu()) {
        OVNoticeWindowController::setStatusMenuOpen(true);
    }
}

OVPlayerControl& OVStatusViewController::playerVM() {
    return OVStatusMenuServices::shared().player();
}

// ---- Conditions.

bool OVStatusViewController::readBoolDefault(const char* key, bool fallback) {
    const fnd::Value value =
        fnd::UserDefaults::standardUserDefaults()->objectRegisteringDefault(key, fnd::Value(fallback));
    // A stored value that is not a number is treated like a missing one and gives the fallback.
    return value.isNumber() ? value.boolValue() : fallback;
}

bool OVStatusViewController::tapCapture() {
    return readBoolDefault(kShouldUseTapPlaythroughKey, false);
}

bool OVStatusViewController::showsSpatialRow() {
    // Tap capture rules the spatial row out by itself; the service is asked only without it.
    return !tapCapture() && OVStatusMenuServices::shared().systemwideProcessingPossible();
}

bool OVStatusViewController::showsAutoEQRow() {
    return !OVStatusMenuServices::shared().autoEQModel().empty();
}

bool OVStatusViewController::hasMediaItem() {
    return OVStatusMenuServices::shared().mediaItem();
}

bool OVStatusViewController::isContentSourceShown() {
    const OVStatusMenuServices& services = OVStatusMenuServices::shared();
    // An installed service entry overrides the section's own answer.
    return services.isContentSourceShown ? services.isContentSourceShown()
                                         : contentSourceSection().isContentSourceShown();
}

// ---- Rows.

std::vector<OVStatusViewController::RowKind> OVStatusViewController::rowKinds() {
    std::vector<RowKind> rows;
    // In app-volume mode the list replaces the whole menu, and none of the conditions below play a
    // part.
    if (statusMenuMode() == OVStatusMenuMode::eStatusMenuModeAppVolume) {
        rows = {RowKind::appListHeader, RowKind::appList};
        // The status menu ends with the open-and-quit row; the volume column's pop-over with an empty one, and
        // both keep one more below a list without tap capture.
        const int extra = (isStatusMenu() ? 0 : 1) + (tapCapture() ? 0 : 1);
        // The status menu thus has two rows with tap capture and three without; the pop-over has
        // three and four.
        for (int i = 0; i < extra; ++i) {
            rows.push_back(isStatusMenu() ? RowKind::orvoWindow : RowKind::emptyRow);
        }
        return rows;
    }
    // Nine is the longest list possible: five fixed rows plus content source, spatial surround,
    // auto EQ and mini player.
    rows.reserve(9);
    rows.push_back(RowKind::boost);
    // Uses the stored flag, not a fresh query, so the row comes and goes only when the flag is
    // updated, as refreshLayout does. The row index methods read the same flag and stay in step.
    if (shouldShowPlaybackState_) {
        rows.push_back(RowKind::contentSource);
    }
    rows.push_back(RowKind::surround3D);
    if (showsSpatialRow()) {
        rows.push_back(RowKind::spatialSurround);
    }
    if (showsAutoEQRow()) {
        rows.push_back(RowKind::autoEQ);
    }
    // The open list takes the place of the closed row, here and for the output devices, so opening
    // one does not shift the rows below.
    rows.push_back(statusMenuMode() == OVStatusMenuMode::eStatusMenuModeEQPreset ? RowKind::presetList
                                                                                   : RowKind::equalizer);
    rows.push_back(statusMenuMode() == OVStatusMenuMode::eStatusMenuModeOutputDevices ? RowKind::deviceList
                                                                                        : RowKind::outputDevice);
    if (hasMediaItem()) {
        rows.push_back(RowKind::miniPlayer);
    }
    rows.push_back(RowKind::orvoWindow);
    return rows;
}

const char* OVStatusViewController::identifierOf(RowKind kind) {
    switch (kind) {
    case RowKind::boost:
        return kGainLiftIdentifier;
    case RowKind::contentSource:
        return kContentSourceIdentifier;
    case RowKind::surround3D:
    // Both surround rows share one identifier, so the identifier alone does not tell them apart;
    // the row kind does.
    case RowKind::spatialSurround:
        return kSurroundingIdentifier;
    case RowKind::autoEQ:
        return kAutoEQIdentifier;
    case RowKind::equalizer:
        return kEqualizerIdentifier;
    case RowKind::presetList:
        return kPresetIdentifier;
    case RowKind::outputDevice:
    case RowKind::deviceList:
        return kOutputDevicesIdentifier;
    case RowKind::miniPlayer:
        return kMiniPlayerIdentifier;
    case RowKind::orvoWindow:
        return kOrvoWindowIdentifier;
    case RowKind::appListHeader:
        return kOtherAppsHeaderIdentifier;
    case RowKind::appList:
        return kAppListIdentifier;
    case RowKind::emptyRow:
        break;
    }
    return "";
}

int OVStatusViewController::rowCount() {
    return static_cast<int>(rowKinds().size());
}

std::string OVStatusViewController::rowIdentifier(int row) {
    const std::vector<RowKind> rows = rowKinds();
    // Mode changes can shorten the list, so a row number from before the change may no longer
    // exist. It yields an empty identifier, and in rowHeight a height of 0.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return {};
    }
    return identifierOf(rows[static_cast<size_t>(row)]);
}

double OVStatusViewController::rowHeight(int row) {
    const std::vector<RowKind> rows = rowKinds();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return 0;
    }
    return heightOf(rows[static_cast<size_t>(row)]);
}

double OVStatusViewController::heightOf(RowKind kind) {
    switch (kind) {
    case RowKind::contentSource:
        return kContentSourceRowHeight;
    case RowKind::presetList:
        return equalizerSection().presetListHeight();
    case RowKind::deviceList:
        return outputDeviceListHeight();
    case RowKind::orvoWindow:
    case RowKind::emptyRow:
        return kOrvoWindowRowHeight;
    case RowKind::appListHeader:
        return kAppListHeaderHeight;
    case RowKind::appList:
        return appListRowHeight();
    default:
        return kSectionRowHeight;
    }
}

// Counts the rows above it: boost and 3D surround give 2, and with content source and spatial
// surround both shown the result is 4. Without an auto EQ row this is where the equalizer stands.
// The sum follows the order in rowKinds and does not hold in app-volume mode, so change both
// together.
int OVStatusViewController::autoEQRowIndex() {
    return 2 + (shouldShowPlaybackState_ ? 1 : 0) + (showsSpatialRow() ? 1 : 0);
}

int OVStatusViewController::equalizerRowIndex() {
    return autoEQRowIndex() + (showsAutoEQRow() ? 1 : 0);
}

int OVStatusViewController::outputDeviceRowIndex() {
    return equalizerRowIndex() + 1;
}

// Means the mini player only while there is a media item; without one, the open-and-quit row
// stands at this index.
int OVStatusViewController::miniPlayerRowIndex() {
    return equalizerRowIndex() + 2;
}

// ---- Heights.

double OVStatusViewController::baseContentHeight() {
    // Leaves out the content-source row, which resizeToNormalMode and refreshLayout add from the
    // stored flag.
    double height = kBaseHeight;
    if (showsSpatialRow()) {
        height += kSectionRowHeight;
    }
    if (hasMediaItem()) {
        height += kSectionRowHeight;
    }
    if (showsAutoEQRow()) {
        height += kSectionRowHeight;
    }
    return height;
}

std::shared_ptr<OVAudioClientList> OVStatusViewController::appClientList() {
    const OVStatusMenuServices& services = OVStatusMenuServices::shared();
    if (services.appClientList) {
        return services.appClientList();
    }
    // Null before setUpViewModels and after tearDown, so callers must check the result.
    return applistVM ? applistVM->audioClientList() : nullptr;
}

double OVStatusViewController::appListHeight() {
    if (tapCapture()) {
        return kTapListHeight;
    }
    const std::shared_ptr<OVAudioClientList> list = appClientList();
    if (!list) {
        return 0;
    }
    // Counted on the list as found: the sorted copy does not exist before the list's first sort.
    int64_t groups = 0;
    int64_t applications = 0;
    // Null entries are skipped. Five applications and two groups, for example, give five
    // application heights plus two group heights.
    for (const auto& client : list->audioClientList()) {
        if (client && client->category() == OVAudioClient::Group) {
            ++groups;
        } else if (client) {
            ++applications;
        }
    }
    return static_cast<double>(applications) * kApplicationRowHeight +
           static_cast<double>(groups) * kGroupRowHeight;
}

double OVStatusViewController::appListRowHeight() {
    if (tapCapture()) {
        return kTapListHeight;
    }
    const std::shared_ptr<OVAudioClientList> list = appClientList();
    // An empty list still gets a row of its own height here, whereas appListHeight would give 0.
    if (!list || list->audioClientList().empty()) {
        return kEmptyListHeight;
    }
    return std::min(kAppListRowLimit, appListHeight());
}

double OVStatusViewController::outputDeviceListHeight() {
    // A negative device count is taken as 0, so the height never falls below two device rows
    // unless the limit is smaller. Three devices take five row heights, up to that limit.
    const int devices = std::max(0, deviceSection().outputDeviceCount());
    return std::min(kDeviceListLimit, (devices + 2) * kDeviceRowHeight);
}

void OVStatusViewController::tellHostHeight(double height) {
    // The host is held weakly; once it is gone, the height is simply not reported.
    if (auto host = delegate().lock()) {
        host->statusViewDidResize(kWidth, height);
    }
}

void OVStatusViewController::resizeToNormalMode() {
    setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
    // Relies on the flag as last stored and does not reload the table, unlike refreshLayout.
    tellHostHeight(baseContentHeight() + (shouldShowPlaybackState_ ? kContentSourceRowHeight : 0));
}

void OVStatusViewController::refreshLayout() {
    // Must come first: the height below and the rows the table asks for after the reload both
    // depend on this flag.
    shouldShowPlaybackState_ = isContentSourceShown();
    double height = baseContentHeight() + (shouldShowPlaybackState_ ? kContentSourceRowHeight : 0);
    if (statusMenuMode() == OVStatusMenuMode::eStatusMenuModeOutputDevices) {
        // The base height already counts the closed row at section height, so only the difference
        // is added. The preset list below is handled the same way.
        height += outputDeviceListHeight() - kSectionRowHeight;
    } else if (statusMenuMode() == OVStatusMenuMode::eStatusMenuModeEQPreset) {
        height += equalizerSection().presetListHeight() - kSectionRowHeight;
    }
    tellHostHeight(height);
    // The host has just been told the ordinary height and now gets a second one for this mode:
    // fixed room plus the list, capped separately for the status menu and the pop-over.
    if (statusMenuMode() == OVStatusMenuMode::eStatusMenuModeAppVolume) {
        const double list = appListHeight();
        tellHostHeight(isStatusMenu() ? std::min(kStatusMenuAppVolumeLimit, kStatusMenuAppVolumeRoom + list)
                                      : std::min(kPopOverAppVolumeLimit, kPopOverAppVolumeRoom + list));
    }
    reloadTable();
}

void OVStatusViewController::reloadTable() {
    if (mTableView) {
        mTableView->reloadData();
    }
}

void OVStatusViewController::reloadRows(const ui::IndexSet& rows) {
    if (!mTableView) {
        return;
    }
    // The table learns the new row count before single rows are touched, since the indexes below
    // are checked against the new count.
    mTableView->noteNumberOfRowsChanged();
    // Only rows that stand in the table now: a caller's set may name rows that a mode change took away.
    const auto count = static_cast<size_t>(rowCount());
    ui::IndexSet existing;
    for (size_t row : rows) {
        if (row < count) {
            existing.add(row);
        }
    }
    if (existing.count() == 0) {
        return;
    }
    // Heights are renewed before the cells are reloaded, so a row that turned into a list is laid
    // out at its new size. Column 0 is the only one reloaded.
    mTableView->noteHeightOfRowsWithIndexesChanged(existing);
    mTableView->reloadDataForRowIndexes(existing, ui::IndexSet::withIndex(0));
}

// ---- Table.

int OVStatusViewController::numberOfRowsInTableView(ui::TableView&) {
    return rowCount();
}

// Every answer is worked out afresh by the rules: a section that changed the mode may ask for one row's height or
// cell again without a new count.
std::optional<double> OVStatusViewController::tableViewHeightOfRow(ui::TableView&, int row) {
    return rowHeight(row);
}

std::shared_ptr<ui::View> OVStatusViewController::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                              int row) {
    const std::vector<RowKind> rows = rowKinds();
    // A row beyond the current list gets no cell, in line with the height of 0 that rowHeight
    // gives it.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    switch (rows[static_cast<size_t>(row)]) {
    case RowKind::boost:
        return boostSection().makeGainLiftRow(table);
    case RowKind::contentSource:
        return contentSourceSection().makeContentSourceRow(table);
    case RowKind::surround3D:
        return surroundSection().make3DSurroundRow(table);
    case RowKind::spatialSurround:
        return surroundSection().makeSpatialSurroundRow(table);
    case RowKind::autoEQ:
        return autoEQSection().makeAutoEQRow(table);
    case RowKind::equalizer:
        return equalizerSection().makeEqualizerRow(table);
    case RowKind::presetList:
        return equalizerSection().makePresetListRow(table);
    case RowKind::outputDevice:
        return deviceSection().makeOutputDeviceRow(table);
    case RowKind::deviceList:
        return deviceSection().makeOutputDeviceListRow(table);
    case RowKind::miniPlayer:
        return playerSection().makeMiniPlayerRow(table);
    case RowKind::orvoWindow:
        return makeOrvoWindowRow(table);
    case RowKind::appListHeader:
        return playerSection().makeAppListHeader(table);
    case RowKind::appList:
        return playerSection().makeAppListRow(table);
    case RowKind::emptyRow:
        break;
    }
    return nullptr;
}

// ---- Life cycle.

void OVStatusViewController::tearDown() {
    // May run twice, once from the owner and again from the destructor; resetting an empty pointer
    // does nothing. effectVM and surroundVM are both released because each can keep the shared
    // surround model alive.
    volumeVM.reset();
    equalizerVM.reset();
    effectVM.reset();
    surroundVM.reset();
    applistVM.reset();
    playerSection().tearDown();
    equalizerSection().removePresetList();
    deviceSection().tearDown();
    removeObservers();
    // Takes back what setUpViewModels announced, so the notices no longer treat the menu as open.
    if (isStatusMenu()) {
        OVNoticeWindowController::setStatusMenuOpen(false);
    }
}
