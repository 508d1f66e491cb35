// The search pop-over's state, set-up, tabs, the two searches and the recent-search mode.

#include "app/search/OVSearchController.h"

#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVSettingsButton.h"
#include "app/controls/OVTextButton.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/media/OVStoreFetchRequest.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// Colour components are divided by 256, not 255, so even the white below is 255/256, just under 1.
// Keep the same divisor when adding a colour that has to match these.
constexpr ui::Color kBackground = ui::Color::rgb(26 / 256.0, 27 / 256.0, 30 / 256.0);
constexpr ui::Color kStroke = ui::Color::rgb(102 / 256.0, 110 / 256.0, 126 / 256.0);
constexpr ui::Color kTabBackground = ui::Color::rgb(40 / 256.0, 89 / 256.0, 169 / 256.0);
constexpr ui::Color kInactiveTabText = ui::Color::rgb(137 / 256.0, 149 / 256.0, 168 / 256.0);

ui::Color white(double alpha) {
    return ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0, alpha);
}

// The key is also the fallback text, so a missing translation or a missing main bundle still gives
// a readable title.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The table's scroll view when it has one, else the table: what hides while the progress shows.
ui::View* tableArea(ui::TableView& table) {
    // Climbs through all the ancestors, since the scroll view need not be the direct parent. The
    // nearest one is taken.
    for (ui::View* view = table.superview(); view; view = view->superview()) {
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(view)) {
            return scroll;
        }
    }
    return &table;
}

} // namespace

OVSearchController::OVSearchController(OVSearchServices services)
    : OVSearchPanel(kNibName), services_(std::move(services)) {
    services_.fillFrom(OVSearchServices::standard());
    registerNib();
}

// The callbacks hold weak pointers and would do nothing after this, but the observers and the
// waiting radio search are still removed here. An id of 0 means that no search is waiting.
OVSearchController::~OVSearchController() {
    observations_.clear();
    if (scheduledSearch_ != 0) {
        fnd::RunLoop::main().cancelPerform(scheduledSearch_);
    }
    // The table keeps plain pointers to its data source and delegate and may outlive the controller in a pop-over.
    if (auto table = tableView.lock()) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        table->setDoubleAction({});
        table->setTarget(nullptr);
    }
}

// registerNib runs here and again in each constructor, so it has to bear repeated calls. The
// factory builds the controller without arguments, which leaves its services to the standard set.
void OVSearchController::registerClass() {
    registerNib();
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVSearchController>(); });
}

// Needs a shared_ptr that already owns the controller, so it can't be used in the constructor or
// the destructor. That is why the observers are registered in viewDidLoad.
std::weak_ptr<OVSearchController> OVSearchController::weakSelf() {
    return std::static_pointer_cast<OVSearchController>(shared_from_this());
}

// ---- Set-up.

void OVSearchController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    registerObservers();
    setUpViews();
    localizeMenuTitles();
    if (noRecentLabel) {
        noRecentLabel->setStringValue(localized(kNoRecentText));
        noRecentLabel->setFont(OVFont::defaultRegularFontWithSize(16));
        noRecentLabel->setTextColor(white(0.56));
    }
    if (noSerachResultLabel) {
        noSerachResultLabel->setStringValue(localized(kNoResultText));
        noSerachResultLabel->setFont(OVFont::defaultRegularFontWithSize(16));
        noSerachResultLabel->setTextColor(white(0.56));
    }
    // The outlets are weak, so each is locked before use and a button that is gone is passed over.
    for (const auto& weak : {radioButton, localLibraryButton}) {
        if (auto button = weak.lock()) {
            button->setStrokeColor(kStroke);
            button->setBackgroundColor(kTabBackground);
        }
    }
    if (auto radio = radioButton.lock()) {
        radio->setIsLeftCorner(true);
    }
    // The table answers from the controller before the first search fills it.
    if (auto table = tableView.lock()) {
        table->setBackgroundColor(kBackground);
        table->setDelegate(this);
        table->setDataSource(this);
        table->setTarget(this);
        table->setDoubleAction(ui::Action("didDoubleClick:", &OVSearchController::didDoubleClick));
        tableArea(*table)->setAppearance(ui::Appearance::kVibrantDark);
        table->setStyle(ui::TableView::Style::Plain);
    }
    // The tab follows what the player is on.
    activeTab_ = services_.currentSourceType() == 3 ? OVSearchTab::radio : OVSearchTab::library;
    updateTabButtons(activeTab_ == OVSearchTab::library);
    // The empty text asks for the tab's recent searches instead of starting a real search, so the
    // pop-over opens on the history.
    if (activeTab_ == OVSearchTab::radio) {
        searchRadio({});
    } else {
        searchLibrary({});
    }
    setUpSearchField();
    if (auto* field = customField()) {
        field->setCustomDelegate(std::static_pointer_cast<OVSearchController>(shared_from_this()));
    }
}

void OVSearchController::registerObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    // Ties a notification to a member function. The closure holds the controller weakly, since a
    // strong pointer kept in observations_ would make the controller own itself and never be
    // freed.
    auto observe = [&](const char* name, void (OVSearchController::*handler)(const Notification&)) {
        observations_.push_back(center.addObserver(name, nullptr, nullptr, [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) {
                ((*self).*handler)(n);
            }
        }));
    };
    observe(kArrowKeyDownNotification, &OVSearchController::handleKeyFocusNotification);
    observe(kPlaybackStateChangeNotification, &OVSearchController::updatePlayPauseControl);
    observe(kPlayerItemDidChangeNotification, &OVSearchController::updateUI);
    // A mouse click on an arrow carries nothing the search needs: it simply runs again with the
    // text now in the field.
    observations_.push_back(center.addObserver(kArrowMouseDownNotification, nullptr, nullptr, [weak](const auto&) {
        if (auto self = weak.lock()) {
            self->runSearch();
        }
    }));
}

void OVSearchController::setUpViews() {
    if (auto* root = dynamic_cast<OVCustomBackgroundView*>(view().get())) {
        root->setBackgroundColor(kBackground);
        root->setNeedsDisplay(true);
    }
    if (auto table = tableView.lock()) {
        table->setAppearance(ui::Appearance::kVibrantDark);
    }
}

void OVSearchController::setUpSearchField() {
    if (auto* container = borderContainer()) {
        container->setBackgroundColor(kBackground);
        container->setCornerRadius(6);
        container->setStrokeWidth(2);
        container->setStrokeLineColor(kStroke);
        // Half the height gives fully rounded ends: a container 28 high gets a radius of 14. It is
        // worked out once, from the frame at set-up, so a later change of height would need it set
        // again.
        container->setCornerRadius(container->frame().height() / 2);
        container->setNeedsDisplay(true);
    }
    // The field starts empty, so there is nothing to cancel yet.
    showCancelButton(false);
    if (auto cancel = cancelSearchButton.lock()) {
        cancel->setAppearance(ui::Appearance::kVibrantDark);
    }
    if (auto* field = customField()) {
        field->setAppearance(ui::Appearance::kVibrantDark);
        field->setFont(OVFont::defaultLightFontWithSize(14));
        field->setTextColor(white(0.7));
        field->setBackgroundColor(kBackground);
        field->setDrawsBackground(true);
    }
    setSearchFieldEnabled(true);
}

// Besides switching the field, this rebuilds the placeholder, whose colour is part of its
// attributed string: alpha 0.7 when enabled, 0.2 when not. The colour of typed text is left alone.
void OVSearchController::setSearchFieldEnabled(bool enabled) {
    auto* field = customField();
    if (!field) {
        return;
    }
    const ui::Color colour = white(enabled ? 0.7 : 0.2);
    field->setEnabled(enabled);
    field->setFocusRingType(ui::FocusRingType::None);
    ui::TextAttributes attributes;
    attributes.foregroundColor = colour;
    attributes.font = OVFont::defaultLightFontWithSize(14);
    attributes.baselineOffset = -2;
    field->setPlaceholderAttributedString(ui::AttributedString(localized(kSearchPlaceholder), attributes));
}

// One flag drives both buttons, so exactly one of them is selected. The titles are rebuilt each
// time because the text colour lives in the attributed string. This changes only the looks; the
// callers set activeTab_ themselves.
void OVSearchController::updateTabButtons(bool libraryActive) {
    auto title = [](const char* key, bool active) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::settingsLightFontWithSize(14);
        ui::ParagraphStyle paragraph;
        paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
        attributes.paragraphStyle = paragraph;
        attributes.foregroundColor = active ? white(1) : kInactiveTabText;
        return ui::AttributedString(localized(key), attributes);
    };
    if (auto radio = radioButton.lock()) {
        radio->setAttributedTitle(title(kRadioTitle, !libraryActive));
        radio->setIsSelected(!libraryActive);
        radio->setNeedsDisplay(true);
    }
    if (auto library = localLibraryButton.lock()) {
        library->setAttributedTitle(title(kLibraryTitle, libraryActive));
        library->setIsSelected(libraryActive);
        library->setNeedsDisplay(true);
    }
}

// ---- The field.

OVCustomSearchField* OVSearchController::customField() const {
    // Gives null both when the outlet is not connected and when it holds another kind of field, so
    // callers check the result before styling it.
    return dynamic_cast<OVCustomSearchField*>(searchField.get());
}

OVColorBorderView* OVSearchController::borderContainer() const {
    return dynamic_cast<OVColorBorderView*>(searchContainer.get());
}

std::string OVSearchController::fieldText() const {
    // A missing field reads as empty text, which the searches take as a request for the recent
    // list.
    return searchField ? searchField->stringValue() : std::string();
}

void OVSearchController::setFieldText(const std::string& text) {
    if (searchField) {
        searchField->setStringValue(text);
    }
}

// Enabled and hidden are changed together, so the button can't be invisible and still enabled.
void OVSearchController::showCancelButton(bool shown) {
    if (auto cancel = cancelSearchButton.lock()) {
        cancel->setEnabled(shown);
        cancel->setHidden(!shown);
    }
}

// Each edit that leaves some text starts a search at once. On the radio tab searchRadio puts it
// off and replaces the one still waiting, so quick typing sends only the last text.
void OVSearchController::searchFieldTextDidChange() {
    if (fieldText().empty()) {
        // The table keeps what it shows until the user clears the field or picks a tab.
        showCancelButton(false);
        return;
    }
    showCancelButton(true);
    runSearch();
}

// Unlike deleting the text by hand, this also runs a search. The field is emptied first, so
// runSearch reads empty text and brings back the recent searches.
void OVSearchController::cancelSearch(ui::ActionTarget*) {
    showCancelButton(false);
    setFieldText({});
    runSearch();
}

void OVSearchController::didTapSearchButton(ui::ActionTarget*) {
    // Focus belongs to a window, so nothing happens while the field is not in one.
    if (searchField && searchField->window()) {
        searchField->window()->makeFirstResponder(searchField.get());
    }
}

// Acts only while the main window is the key window; with no main window, or with another window
// in front, the action is ignored.
void OVSearchController::searchItem(ui::ActionTarget*) {
    const auto window = services_.mainWindow();
    if (window && window->isKeyWindow()) {
        runSearch();
    }
}

void OVSearchController::hidePopover() {
    // A callback that has been set takes the place of the delegate; the two are never both called.
    if (hidePopover_) {
        hidePopover_();
    } else if (auto bar = delegate()) {
        bar->hideSearchPopover();
    }
}

void OVSearchController::searchText(const std::string& text) {
    setFieldText(text);
    runSearch();
}

// ---- Searches.

bool OVSearchController::isRadioAvailable() const {
    return services_.radioAvailable();
}

// The one way in for a search from the field: the text is read now, and the active tab picks the
// source. Callers that change the text or the tab must do so before calling this.
void OVSearchController::runSearch() {
    const std::string text = fieldText();
    if (activeTab_ == OVSearchTab::library) {
        searchLibrary(text);
    } else {
        searchRadio(text);
    }
}

// Stops only the store request. The song search before it leaves no handle to cancel, so its late
// answer is turned away by the isCurrent check in searchLibrary.
void OVSearchController::cancelLibraryWork() {
    if (libraryRequest_) {
        libraryRequest_->setIsCancelled(true);
        libraryRequest_.reset();
    }
}

// A radio search is either waiting out its delay or already sent, and this ends both stages.
// Clearing the id keeps a later call, or the destructor, from cancelling a search that is already
// gone.
void OVSearchController::cancelRadioWork() {
    if (searchRequest_) {
        services_.cancelRadioSearch(searchRequest_);
        searchRequest_.reset();
    }
    if (scheduledSearch_ != 0) {
        fnd::RunLoop::main().cancelPerform(scheduledSearch_);
        scheduledSearch_ = 0;
    }
}

// Works in two steps: the library's songs are fetched first, and only their answer starts the
// store request. The table is filled once, when both are in, with songs above store items: 3 songs
// and 2 store items give 5 rows.
void OVSearchController::searchLibrary(const std::string& text) {
    // Taken even for empty text, so that an answer still on its way for an earlier text carries an
    // older number and can't replace the recent list.
    const uint64_t generation = nextGeneration();
    if (text.empty()) {
        cancelLibraryWork();
        hasRecentSearchMode_ = false;
        // showRecentSearches appends, so without this the old results would stay above the recent
        // searches.
        dataContents_.clear();
        showRecentSearches(OVRecentSearchHolder().recentSearches().value_or(std::vector<std::string>{}));
        return;
    }
    if (!services_.hasMusicLibrary()) {
        return;
    }
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    services_.searchLibrarySongs(text, [weak, generation, text](std::optional<OVSearchServices::Items> songs) {
        auto self = weak.lock();
        // The user may have typed on or changed tabs since the search began. The tab and the
        // generation are both checked, here and again when the store answers.
        if (!self || !self->isCurrent(OVSearchTab::library, generation)) {
            return;
        }
        // The handle is about to be replaced, so a store request left from an earlier text is
        // cancelled while it can still be reached.
        self->cancelLibraryWork();
        self->libraryRequest_ = self->services_.searchStoreItems(
            text, [weak, generation, songs = std::move(songs)](std::optional<OVSearchServices::Items> stored) {
                auto self = weak.lock();
                if (!self || !self->isCurrent(OVSearchTab::library, generation)) {
                    return;
                }
                self->libraryRequest_.reset();
                // Either half may be missing: no songs count as an empty list and no store answer
                // adds nothing, so one source failing doesn't hide what the other found.
                OVSearchServices::Items all = songs.value_or(OVSearchServices::Items{});
                if (stored) {
                    all.insert(all.end(), stored->begin(), stored->end());
                }
                self->showResults(std::move(all));
            });
    });
}

// Real radio searches are delayed, while empty text shows the history at once. Both paths first
// drop earlier radio work and empty the list, so rows for an old text are not left up during the
// wait.
void OVSearchController::searchRadio(const std::string& text) {
    nextGeneration();
    if (!isRadioAvailable()) {
        cancelRadioWork();
        showEmptyRadioList();
        return;
    }
    cancelRadioWork();
    dataContents_.clear();
    reloadTable();
    if (text.empty()) {
        showRecentSearches(OVRecentSearchHolder().recentRadioSearches().value_or(std::vector<std::string>{}));
        return;
    }
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    scheduledSearch_ = fnd::RunLoop::main().performAfterDelay(kRadioSearchDelay,
                                                              [weak, text] {
                                                                  if (auto self = weak.lock()) {
                                                                      // The delayed call has now run, so its id is cleared
                                                                      // before anything else; otherwise cancelRadioWork
                                                                      // would try to cancel a call that is over.
                                                                      self->scheduledSearch_ = 0;
                                                                      self->searchItems(text);
                                                                  }
                                                              },
                                                              {fnd::kRunLoopCommonModes});
}

void OVSearchController::searchItems(const std::string& text) {
    // Reads the current number instead of taking a new one, because this is the second half of the
    // searchRadio call that scheduled it. A later searchRadio takes a new number, and this
    // search's answer is then refused.
    const uint64_t generation = generation_;
    showProgress();
    if (searchRequest_) {
        services_.cancelRadioSearch(searchRequest_);
        searchRequest_.reset();
    }
    const std::weak_ptr<OVSearchController> weak = weakSelf();
    // The answer may come before the call returns (offline); the handle is kept only while it is still wanted.
    auto answered = std::make_shared<bool>(false);
    // The flag is shared because the callback may run long after this function has returned. If it
    // has run already, storing the handle would leave searchRequest_ pointing at a finished
    // search.
    auto handle =
        services_.searchRadios(text, [weak, generation, answered](std::optional<OVSearchServices::Items> items) {
            *answered = true;
            auto self = weak.lock();
            if (!self || !self->isCurrent(OVSearchTab::radio, generation)) {
                return;
            }
            // The request is over, so the handle is dropped before the results go up and no later
            // cancel is sent for it.
            self->searchRequest_.reset();
            if (items && !items->empty()) {
                self->showResults(std::move(*items));
            }
            // Reached by the current answer whether it brought items, none or nothing at all, so
            // the table comes back in each case.
            self->hideProgress();
        });
    if (!*answered) {
        searchRequest_ = std::move(handle);
    }
}

// ---- Tabs.

void OVSearchController::radioSearchAction(ui::ActionTarget*) {
    // The other tab's work is stopped before the switch. The old rows are cleared and the table
    // reloaded at once, so library rows don't stand under the radio tab while its search waits.
    cancelLibraryWork();
    activeTab_ = OVSearchTab::radio;
    dataContents_.clear();
    reloadTable();
    updateTabButtons(false);
    searchRadio(fieldText());
}

void OVSearchController::librarySearchAction(ui::ActionTarget*) {
    cancelRadioWork();
    // Needed because the cancelled radio search no longer counts as current: its callback would
    // return before hiding the progress, and the table would stay hidden on the library tab.
    hideProgress();
    activeTab_ = OVSearchTab::library;
    dataContents_.clear();
    reloadTable();
    updateTabButtons(true);
    searchLibrary(fieldText());
}

// ---- What the table shows.

void OVSearchController::reloadTable() {
    if (auto table = tableView.lock()) {
        // The row count asks updateTopButton first.
        table->reloadData();
    } else {
        // With no table nobody asks for a row count, so the button and the labels are brought up
        // to date directly.
        updateTopButton();
    }
}

void OVSearchController::resetSelection() {
    // A row number of the list before means nothing in the new one.
    selectedIndex_ = -1;
    if (auto table = tableView.lock(); table && table->numberOfSelectedRows() > 0) {
        table->deselectAll();
    }
}

void OVSearchController::showResults(std::vector<std::shared_ptr<OVDataStoreItem>> items) {
    // Set before the reload, because reloading runs updateTopButton, which reads the mode to
    // decide whether the clear button takes up room.
    hasRecentSearchMode_ = false;
    dataContents_.assign(items.begin(), items.end());
    resetSelection();
    reloadTable();
    if (noSerachResultLabel) {
        // Shown only when a finished search found nothing; the recent list has its own label for
        // being empty.
        noSerachResultLabel->setHidden(!dataContents_.empty());
    }
}

void OVSearchController::showRecentSearches(const std::vector<std::string>& texts) {
    if (noSerachResultLabel) {
        noSerachResultLabel->setHidden(true);
    }
    // dataContents_ holds result items in one mode and plain strings in the other, so this flag
    // has to change together with the list's contents.
    hasRecentSearchMode_ = true;
    // Appends to what is there, so callers empty dataContents_ first.
    dataContents_.insert(dataContents_.end(), texts.begin(), texts.end());
    resetSelection();
    reloadTable();
}

void OVSearchController::showEmptyRadioList() {
    if (noSerachResultLabel) {
        noSerachResultLabel->setHidden(true);
    }
    // Leaving the recent mode before the reload makes updateTopButton hide the clear button and
    // give its height back to the table.
    hasRecentSearchMode_ = false;
    reloadTable();
}

// Swaps the table for the progress indicator. The label for an empty history is hidden as well,
// since it would otherwise show beside the indicator. Each call needs a hideProgress later to
// bring the table back.
void OVSearchController::showProgress() {
    hideProgress();
    if (noRecentLabel) {
        noRecentLabel->setHidden(true);
    }
    if (progressIndicator) {
        progressIndicator->startAnimation();
        progressIndicator->setHidden(false);
    }
    if (auto table = tableView.lock()) {
        tableArea(*table)->setHidden(true);
    }
}

// Also called when no progress is showing, by showProgress and on the switch to the library tab,
// so it must not depend on an earlier start.
void OVSearchController::hideProgress() {
    if (progressIndicator) {
        progressIndicator->stopAnimation();
        progressIndicator->setHidden(true);
    }
    if (auto table = tableView.lock()) {
        tableArea(*table)->setHidden(false);
    }
}

// ---- Recent searches and "Clear Search History".

void OVSearchController::updateTopButton() {
    if (topButton) {
        topButton->setHidden(!hasRecentSearchMode_);
    }
    // First laid out by the mode alone. In recent mode updateClearHistoryButton then corrects this
    // for an empty list, so the order of the two matters.
    applyTopButtonHeight(hasRecentSearchMode_ ? kTopButtonHeight : 0);
    if (noRecentLabel) {
        noRecentLabel->setHidden(true);
    }
    if (hasRecentSearchMode_) {
        updateClearHistoryButton();
    }
}

// Sets the constraint when there is one and also resizes the table area by hand, which needs both
// the table and the radio tab button for its position.
void OVSearchController::applyTopButtonHeight(double height) {
    if (topButtonHeightContraint) {
        topButtonHeightContraint->setConstant(height);
    }
    auto table = tableView.lock();
    auto tabs = radioButton.lock();
    if (!table || !tabs) {
        return;
    }
    ui::View* area = tableArea(*table);
    ui::Rect frame = area->frame();
    // The table's lower edge stays put and its top ends 4 below the tabs, or lower still when the
    // button needs room. With the tabs at 400 and the table at 10, height 0 gives a top of 396 and
    // a table 386 high; a button of 20 takes 24 more, leaving 362. The result is never below 0.
    const double top = tabs->frame().minY() - 4 - (height > 0 ? height + 4 : 0);
    frame.size.height = std::max(0.0, top - frame.minY());
    area->setFrame(frame);
}

// In recent mode either the button or the label shows, never both: with entries there is something
// to clear, and without them the label takes over and the button's height goes back to the table.
void OVSearchController::updateClearHistoryButton() {
    const bool empty = dataContents_.empty();
    if (topButton) {
        ui::TextAttributes attributes;
        ui::ParagraphStyle paragraph;
        paragraph.setAlignment(ui::TextAlignment::Center);
        attributes.paragraphStyle = paragraph;
        attributes.foregroundColor = white(0.56);
        attributes.font = OVFont::defaultRegularFontWithSize(12);
        const ui::AttributedString title(localized(kClearHistoryTitle), attributes);
        topButton->setAttributedTitle(title);
        // The alternate title is set to the same text, so the button's look stays the same
        // whichever of the two it draws.
        topButton->setAttributedAlternateTitle(title);
        topButton->setHidden(empty);
    }
    applyTopButtonHeight(empty ? 0 : kTopButtonHeight);
    if (noRecentLabel) {
        noRecentLabel->setHidden(!empty);
    }
}

// Clears the stored history first and then the rows. The reload finds an empty list still in
// recent mode, so the button disappears and the label for no recent searches comes up.
void OVSearchController::topButtonAction(ui::ActionTarget*) {
    if (hasRecentSearchMode_) {
        clearRecentSearches();
        dataContents_.clear();
    }
    reloadTable();
}

// Only the active tab's history is removed; the other tab keeps its own under a separate key. The
// list on screen is not touched, so the caller clears that.
void OVSearchController::clearRecentSearches() {
    fnd::UserDefaults::standardUserDefaults()->removeObject(activeTab_ == OVSearchTab::radio
                                                                ? OVRecentSearchHolder::kRadioRecentListKey
                                                                : OVRecentSearchHolder::kRecentListKey);
}

// Files the name under the active tab's history, so it has to be called before any change of tab.
// Empty names are ignored and leave no blank row in the list.
void OVSearchController::addRecent(const std::string& name) {
    if (name.empty()) {
        return;
    }
    OVRecentSearchHolder holder;
    if (activeTab_ == OVSearchTab::radio) {
        holder.addRadioSearch(name);
    } else {
        holder.addSearch(name);
    }
}
