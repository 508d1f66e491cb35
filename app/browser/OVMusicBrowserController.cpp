/*
 * Runs one browser per source and joins their root columns into a single source column. A load
 * tears down the old browsers, makes new ones from the factories, attaches their root columns and
 * starts their root lists. A counter set before the lists start shows when the last one has
 * reported, and the remembered entry is selected then; a radio rebuild uses the same counter.
 * Editing calls go to the local browser, and row changes in one section shift the selections of
 * later ones. A shared pointer must own the controller before it loads, because browsers get weak
 * references to it.
 */
#include "app/browser/OVMusicBrowserController.h"

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVFinderPickerController.h"
#include "app/browser/OVFinderPickerVM.h"
#include "app/browser/OVITunesLibraryVM.h"
#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/OVRadioExtension.h"
#include "app/browser/OVRadioValidator.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/media/OViTunesItemCollection.h"
#include "app/music/OVPlayExtension.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// The static is made on first use, so start-up code may set the factories at any moment before the
// first controller is constructed.
OVMusicBrowserController::BrowserFactories& defaultBrowserFactories() {
    static OVMusicBrowserController::BrowserFactories factories;
    return factories;
}

// An item named only by its identifier: what the router hands over to reveal.
class OVRevealedItem : public OVDataStoreItem {
public:
    // Stands in for a library item where the identifier is enough: the name is empty and it does
    // not count as a collection.
    explicit OVRevealedItem(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return {}; }
    bool isCollection() const override { return false; }

private:
    std::string identifier_;
};

// No item and an item with an empty identifier both give nullptr, so callers need a single test to
// know whether there is something to reveal.
OVLibraryItem revealedItem(const std::optional<OVMediaItemRef>& item) {
    if (!item || item->identifier.empty()) {
        return nullptr;
    }
    return std::make_shared<OVRevealedItem>(item->identifier);
}

// Writes the same two keys that recordedSource and selectSource read. The type is widened to 64
// bits for storage and narrowed again on reading.
fnd::Dictionary selectionRecord(OVMusicDataStoreType type, const char* identifier) {
    return {{OVMusicBrowserController::kCollectionTypeKey, fnd::Value(static_cast<int64_t>(rawValue(type)))},
            {OVMusicBrowserController::kIdentifierKey, fnd::Value(identifier)}};
}

// The record's source: its "CollectionType" as the 16-bit number it is stored as; none for a value that is no
// source or a record without one.
std::optional<OVMusicDataStoreType> recordedSource(const fnd::Dictionary& record) {
    auto type = record.find(OVMusicBrowserController::kCollectionTypeKey);
    if (type == record.end() || !type->second.isNumber()) {
        return std::nullopt;
    }
    // The cast keeps the low 16 bits before the lookup, so a stored 65537 is looked up as 1.
    return musicDataStoreTypeFromRaw(static_cast<int16_t>(type->second.intValue(-1)));
}

// The lists the library keeps up to date itself: files cannot be added to them.
bool isAutomaticList(const OVLibraryItem& playlist) {
    // A match on either the name or the identifier is enough, and it must be exact. The playlist
    // is dereferenced unchecked, so callers rule out null first. "All Songs" is not in the list
    // and therefore still takes files.
    for (const char* name :
         {OVLocalLibraryVM::kMostPlayed, OVLocalLibraryVM::kRecentlyAdded, OVLocalLibraryVM::kRecentlyPlayed}) {
        if (playlist->name() == name || playlist->identifier() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

// Controllers copy the defaults when constructed, so a change here reaches later controllers and
// leaves existing ones as they are.
void OVMusicBrowserController::setDefaultBrowserFactories(BrowserFactories factories) {
    defaultBrowserFactories() = std::move(factories);
}

void OVMusicBrowserController::setDefaultLocalBrowserFactory(BrowserFactory factory) {
    defaultBrowserFactories().local = std::move(factory);
}

// No weak reference to the controller can be handed out here, because no shared pointer owns it
// yet. That is why the browsers and the radio gate wait for loadBrowsers.
OVMusicBrowserController::OVMusicBrowserController() : factories_(defaultBrowserFactories()) {
    // The interface is loaded by name, so it has to be registered first. Loading sets the outlets,
    // and awakeFromNib then colours the views they hold.
    registerNib();
    ui::Nib::loadNibNamed(kNibName, *this);
    awakeFromNib();
    if (browserScrollView_ && browserView_) {
        browserScrollView_->setDocumentView(browserView_);
    }
    if (browserView_) {
        browserView_->setBackgroundColor(kBrowserColor);
        browserView_->setNeedsDisplay(true);
    }
    extensions_.push_back(std::make_shared<OVPlayExtension>());
}

// The extensions go first (no notice reaches a half-gone controller), then the browsers and the source column,
// before the views they point into.
OVMusicBrowserController::~OVMusicBrowserController() {
    radioExtension_.reset();
    extensions_.clear();
    // Weak references to the controller have already expired at this point, so a browser that
    // tries to reach its client or delegate during tearDown finds none.
    for (const auto& browser : browsers_) {
        browser->tearDown();
    }
    browsers_.clear();
    if (rootColumn_) {
        rootColumn_->unload();
    }
    rootColumn_.reset();
}

void OVMusicBrowserController::awakeFromNib() {
    if (rootContainerView_) {
        rootContainerView_->setBackgroundColor(kPanelColor);
        rootContainerView_->setNeedsDisplay(true);
    }
    if (browserScrollView_) {
        browserScrollView_->setBackgroundColor(kBrowserColor);
        browserScrollView_->setAppearance("NSAppearanceNameVibrantDark");
    }
}

void OVMusicBrowserController::layoutBrowserView(double height) {
    // The constraints below tie the container to its superview, so nothing can be laid out until
    // it has been placed in one.
    if (!browserContainerView_ || !browserContainerView_->superview()) {
        return;
    }
    // The previous set must go first. After a layout at 300 and another at 500, both height
    // constraints would otherwise be active and contradict each other.
    if (!browserContainerConstraint_.empty()) {
        ui::LayoutConstraint::deactivateConstraints(browserContainerConstraint_);
    }
    // The browser view is the scroll view's document and is not covered by the container's
    // constraints, so its height is set by hand. Its origin and width stay as they are.
    if (browserView_) {
        ui::Rect frame = browserView_->frame();
        frame.size.height = height;
        browserView_->setFrame(frame);
    }
    ui::View& container = *browserContainerView_;
    ui::View& superview = *container.superview();
    // Otherwise the view's autoresizing mask would add constraints of its own that can conflict
    // with the four below.
    container.setTranslatesAutoresizingMaskIntoConstraints(false);
    browserContainerConstraint_ = {
        container.leadingAnchor().constraintEqualToAnchor(superview.leadingAnchor()),
        container.trailingAnchor().constraintEqualToAnchor(superview.trailingAnchor()),
        container.heightAnchor().constraintEqualToConstant(height),
        container.topAnchor().constraintEqualToAnchor(superview.topAnchor()),
    };
    ui::LayoutConstraint::activateConstraints(browserContainerConstraint_);
    // Layout runs at once, so callers can read the new frames as soon as this returns.
    superview.layoutSubtreeIfNeeded();
}

std::shared_ptr<OVMusicBrowser> OVMusicBrowserController::makeBrowser(const BrowserFactory& factory) {
    // An empty factory and one that returns nullptr end the same way: no browser, and the caller
    // leaves that source out. The client and delegate are set before the browser is returned, so
    // it has both before any loading starts.
    std::shared_ptr<OVMusicBrowser> browser = factory ? factory() : nullptr;
    if (browser) {
        browser->setClient(weak_from_this());
        browser->setDelegate(weak_from_this());
    }
    return browser;
}

// The Music library's song lists offer the user's own playlists: its view model asks the local one for them.
void OVMusicBrowserController::handLocalLibraryToMusicLibrary() {
    std::shared_ptr<OVLocalLibraryVM> local;
    // Without a local browser, or with one whose view model is of another type, nullptr is handed
    // on, which also replaces a model set earlier. Call this after browsers_ is filled.
    if (auto browser = localBrowser()) {
        local = std::dynamic_pointer_cast<OVLocalLibraryVM>(browser->libraryVM());
    }
    for (const auto& browser : browsers_) {
        if (auto library = std::dynamic_pointer_cast<OVITunesLibraryVM>(browser->libraryVM())) {
            library->setLocalLibraryVM(local);
        }
    }
}

void OVMusicBrowserController::loadBrowsers(const std::optional<OVMediaItemRef>& item) {
    // While this is false, rebuildSources returns at once, so a sign-in during the load cannot
    // swap the radio browser halfway through.
    isBrowserLoaded_ = false;
    if (!radioExtension_) {
        radioExtension_ = std::make_shared<OVRadioExtension>(weak_from_this());
    }
    for (const auto& browser : browsers_) {
        browser->tearDown();
    }
    browsers_.clear();
    // A second load starts from a new source column; the old one leaves the container with its rows.
    if (rootColumn_) {
        if (rootColumn_->contentView) {
            rootColumn_->contentView->removeFromSuperview();
        }
        rootColumn_->unload();
    }
    rootColumn_ = OVBrowserSourceColumn::make();
    // The order of this list becomes the order of browsers_, and with it the order of the sections
    // and the meaning of "later" in shiftSelections.
    for (const BrowserFactory* factory : {&factories_.radio, &factories_.local, &factories_.musicLibrary}) {
        if (auto browser = makeBrowser(*factory)) {
            browsers_.push_back(std::move(browser));
        }
    }
    handLocalLibraryToMusicLibrary();
    // Set before a root column is attached, because attaching the last one starts the root lists.
    // A list that reported while the count was still zero would be ignored.
    rootDataRequestedBrowserCount_ = static_cast<int64_t>(browsers_.size());
    // Read now and kept until the last root list is in, since the entry cannot be selected before
    // its row exists.
    lastSelectedRootId_ = OVDefaults::sharedDefaults()->selectedCollectionItem();
    const OVLibraryItem reveal = revealedItem(item);
    // A copy: attaching may not change the list, but the loop must not depend on it.
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        // Each browser gets the item, whatever its source, and gets it before its root column is
        // made.
        if (reveal) {
            browser->setSelectedItem(reveal);
        }
        if (auto column = browser->makeRootColumn()) {
            // The column must be in place before the call below, because attachRootColumns looks
            // for it at the front of the browser's columns.
            browser->columns().push_back(column);
            rootColumnDidLoad(column, *browser);
        }
    }
}

void OVMusicBrowserController::rootColumnDidLoad(const std::shared_ptr<OVMusicLibraryColumn>& /*column*/,
                                                 OVMusicBrowser& /*browser*/) {
    // The arguments are not needed: the attach step looks through all browsers again to see which
    // root columns are there.
    attachRootColumns();
}

// The source column is built once every source has its root column; later calls (the radio source made anew) add
// only the new sections, and only those load their root lists.
void OVMusicBrowserController::attachRootColumns() {
    if (!rootColumn_) {
        return;
    }
    // With three browsers, the first two calls from loadBrowsers stop here and the third one
    // builds. A browser whose first column is missing or of another type holds back the whole
    // source column.
    for (const auto& browser : browsers_) {
        if (browser->columns().empty() || !std::dynamic_pointer_cast<OVBrowserRootColumn>(browser->columns().front())) {
            return;
        }
    }
    // Taken before the list is cleared and refilled below, after which it could no longer tell a
    // first build from a later one.
    const bool firstBuild = rootColumn_->rootColumns.empty();
    if (firstBuild) {
        rootColumn_->columnNumber = 0;
        rootColumn_->columnWidth = static_cast<float>(kRootColumnWidth);
        rootColumn_->maxColumnWidth = static_cast<float>(kRootColumnWidth);
        // The content view joins the container before its constraints are activated, since the
        // formats pin it to the edges of its superview.
        if (rootColumn_->contentView && rootContainerView_) {
            rootColumn_->contentView->setTranslatesAutoresizingMaskIntoConstraints(false);
            rootContainerView_->addSubview(rootColumn_->contentView);
            const std::map<std::string, ui::View*> views{{"rootColumnView", rootColumn_->contentView.get()}};
            for (const char* format : {"H:|-0-[rootColumnView]-0-|", "V:|-0-[rootColumnView]-0-|"}) {
                if (auto constraints = ui::VisualFormat::parse(format, 0, {}, views)) {
                    ui::LayoutConstraint::activateConstraints(*constraints);
                }
            }
        }
    }
    // Must be worked out before the hash is cleared, or every browser would look new. After a
    // radio rebuild the hash still holds the other sources but no radio, so the fresh radio
    // browser is picked. A root column without a source type cannot be looked up and counts as
    // new.
    std::vector<std::shared_ptr<OVMusicBrowser>> newBrowsers;
    for (const auto& browser : browsers_) {
        auto root = std::dynamic_pointer_cast<OVBrowserRootColumn>(browser->columns().front());
        if (!root->sourceType || !rootColumn_->rootColumnHash.contains(*root->sourceType)) {
            newBrowsers.push_back(browser);
        }
    }
    // Both are refilled in the order of browsers_ instead of being appended to, so a rebuilt radio
    // source returns to its old place rather than the end.
    rootColumn_->rootColumns.clear();
    rootColumn_->rootColumnHash.clear();
    auto outline = rootColumn_->outlineView.lock();
    for (const auto& browser : browsers_) {
        auto root = std::dynamic_pointer_cast<OVBrowserRootColumn>(browser->columns().front());
        root->outlineView = outline;
        rootColumn_->rootColumns.push_back(root);
        if (root->sourceType) {
            rootColumn_->rootColumnHash[*root->sourceType] = root;
        }
    }
    if (outline) {
        outline->setSelectable(false);
        // True when all sections are new, as on the first build. With one new browser out of three
        // the full reload is skipped, so the other sections keep their expanded rows. Nodes are
        // expanded after the reload, when the outline knows about them.
        if (newBrowsers.size() == browsers_.size()) {
            outline->reloadData();
            for (const auto& root : rootColumn_->rootColumns) {
                for (const auto& node : root->rootNodes) {
                    root->expandNode(node);
                }
            }
        }
    }
    // Loading comes last, so a list that arrives at once finds its section and outline already in
    // place.
    for (const auto& browser : newBrowsers) {
        if (browser->libraryVM()) {
            browser->libraryVM()->loadRootItems();
        }
    }
}

void OVMusicBrowserController::rootDataDidLoad(OVMusicBrowser& /*browser*/) {
    // Reports that come after the count has reached zero are ignored, so a root list read again
    // later does not move the user's selection.
    if (rootDataRequestedBrowserCount_ <= 0) {
        return;
    }
    --rootDataRequestedBrowserCount_;
    // Three sources count 3, 2, 1, 0, and the third report selects the entry. Without a remembered
    // record nothing is selected and the loaded flag is not set here. The flag is set before the
    // selection, so browsers asking the delegate during it are told the load is done.
    if (rootDataRequestedBrowserCount_ == 0 && lastSelectedRootId_) {
        isBrowserLoaded_ = true;
        selectSource(*lastSelectedRootId_, std::nullopt);
    }
}

// A radio entry while no one is signed in becomes the local library's "All Songs"; a record of no source is kept
// but selects nothing.
void OVMusicBrowserController::selectSource(const fnd::Dictionary& selection,
                                            const std::optional<OVMediaItemRef>& item) {
    // A copy, because the record may be replaced below and the argument can be a reference to
    // lastSelectedRootId_.
    fnd::Dictionary record = selection;
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(record);
    std::optional<OVMusicDataStoreType> type = recordedSource(record);
    // An empty type compares unequal to radio, so a record without a source skips this block and
    // leaves at the check below. When the block runs, the fallback overwrites the record saved
    // just above, and the next start begins with the local entry.
    if (type == OVMusicDataStoreType::OVMusicDataStoreTypeRadio && !shouldEnableRadioService()) {
        record = selectionRecord(OVMusicDataStoreType::OVMusicDataStoreTypeLocal, kAllSongs);
        OVDefaults::sharedDefaults()->setSelectedCollectionItem(record);
        type = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
    }
    if (!type) {
        return;
    }
    auto identifier = record.find(kIdentifierKey);
    // A record without an identifier still reaches the browser, with an empty name.
    const std::string name = identifier == record.end() ? std::string() : identifier->second.stringValue();
    const OVLibraryItem reveal = revealedItem(item);
    // Selecting may call back into this controller, and a copy keeps the loop valid if browsers_
    // changes meanwhile.
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        if (browser->sourceType() == *type) {
            browser->selectRoot(name, reveal);
        }
    }
}

void OVMusicBrowserController::rebuildSources(bool signedIn) {
    if (!isBrowserLoaded_ || !rootColumn_) {
        return;
    }
    // The selection goes before the radio rows do, so it cannot end up pointing at a row of
    // another section.
    rootColumn_->clearSelection();
    std::vector<std::shared_ptr<OVMusicBrowser>> rebuilt;
    // Taken by reference because the new browser is written into the same slot, which keeps the
    // outline order.
    for (auto& browser : browsers_) {
        if (browser->sourceType() != OVMusicDataStoreType::OVMusicDataStoreTypeRadio) {
            continue;
        }
        std::shared_ptr<OVMusicBrowser> fresh = makeBrowser(factories_.radio);
        // The replacement is made before the old browser is touched, so if the factory yields
        // nothing the old one stays in use.
        if (!fresh) {
            continue;
        }
        if (!browser->columns().empty()) {
            auto& sections = rootColumn_->rootColumns;
            const auto old = browser->columns().front();
            // The section is found by pointer, so those of other sources are not affected.
            sections.erase(
                std::remove_if(sections.begin(), sections.end(), [&](const auto& section) { return section == old; }),
                sections.end());
        }
        // This is what makes attachRootColumns treat the fresh browser as new and load its root
        // list.
        rootColumn_->rootColumnHash.erase(OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
        browser->tearDown();
        browser = fresh;
        rebuilt.push_back(std::move(fresh));
    }
    const fnd::Dictionary record = signedIn
                                       ? selectionRecord(OVMusicDataStoreType::OVMusicDataStoreTypeRadio, kRadioLocal)
                                       : selectionRecord(OVMusicDataStoreType::OVMusicDataStoreTypeLocal, kAllSongs);
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(record);
    // rootDataDidLoad selects from this copy once the rebuilt browsers have reported; the saved
    // default alone would not reach it.
    lastSelectedRootId_ = record;
    if (rebuilt.empty()) {
        // No radio source to wait for: the entry is chosen now.
        rootDataRequestedBrowserCount_ = 0;
        selectSource(record, std::nullopt);
        return;
    }
    // Set before the loads start, for the same reason as in loadBrowsers. Only the rebuilt
    // browsers are counted: with one radio source, a single report is enough to select the entry.
    rootDataRequestedBrowserCount_ = static_cast<int64_t>(rebuilt.size());
    // The old radio rows must not outlive their section in the outline until the new list comes.
    if (auto outline = rootColumn_->outlineView.lock()) {
        outline->reloadData();
    }
    for (const auto& browser : rebuilt) {
        browser->loadRoot(nullptr);
    }
}

// Empty when there is no source column or nothing is selected in it; otherwise the raw number, in
// the form a selection record stores.
std::optional<int16_t> OVMusicBrowserController::selectedSourceType() const {
    if (!rootColumn_) {
        return std::nullopt;
    }
    const std::optional<OVMusicDataStoreType> type = rootColumn_->selectedSourceType();
    return type ? std::optional<int16_t>(rawValue(*type)) : std::nullopt;
}

void OVMusicBrowserController::reloadSelectedPlaylist(OVMusicBrowser& browser) {
    auto local = std::dynamic_pointer_cast<OVLocalLibraryVM>(browser.libraryVM());
    if (!local || local->selectedPlaylists().empty()) {
        return;
    }
    // Holding the item itself keeps it alive even if the reset or the load changes the list of
    // selected playlists. Further selected playlists are not read again.
    const OVLibraryItem playlist = local->selectedPlaylists().front();
    local->resetItemState(playlist);
    local->loadChildren(playlist);
}

void OVMusicBrowserController::reloadSelectedSource() {
    auto outline = rootColumn_ ? rootColumn_->outlineView.lock() : nullptr;
    // A negative row means that nothing is selected.
    if (!outline || outline->selectedRow() < 0) {
        return;
    }
    // The cast is unchecked, so each item in this outline has to be an OVBrowserRootNode.
    auto node = std::static_pointer_cast<OVBrowserRootNode>(outline->itemAtRow(outline->selectedRow()));
    if (!node || !node->sourceType) {
        return;
    }
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        if (browser->sourceType() != *node->sourceType) {
            continue;
        }
        reloadSelectedPlaylist(*browser);
        auto library = std::dynamic_pointer_cast<OVITunesLibraryVM>(browser->libraryVM());
        if (!library) {
            continue;
        }
        if (auto collection = std::dynamic_pointer_cast<OViTunesItemCollection>(library->selectedParentItem())) {
            // The items the collection already holds are passed through the end-of-load step
            // again, without a new query here. A collection that has no list yet counts as empty.
            library->finishLoad(collection->itemCollection().value_or(OVLibraryItems{}), collection, std::nullopt);
        }
    }
}

// Unlike reloadSelectedSource, this does not look at the outline, so a playlist is refreshed even
// while an entry of another source is selected.
void OVMusicBrowserController::refreshLocalPlaylists() {
    for (const auto& browser : browsers_) {
        reloadSelectedPlaylist(*browser);
    }
}

void OVMusicBrowserController::showLocalSection() {
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        auto root = browser->columns().empty()
                        ? nullptr
                        : std::dynamic_pointer_cast<OVLocalMusicBrowserRootColumn>(browser->columns().front());
        if (!root) {
            continue;
        }
        // Typing somewhere else (the search field) gives way to the section, so the picked songs' rows show.
        if (root->outlineView) {
            if (ui::Window* window = root->outlineView->window()) {
                ui::Responder* responder = window->firstResponder();
                // Both types are tested because on macOS a text field being edited hands the focus
                // to a text view. Any other responder keeps the focus, and a null one fails both
                // casts.
                if (dynamic_cast<ui::TextView*>(responder) || dynamic_cast<ui::TextField*>(responder)) {
                    window->makeFirstResponder(root->outlineView.get());
                }
            }
        }
        auto vm = std::dynamic_pointer_cast<OVLocalLibraryVM>(browser->libraryVM());
        // The null test must come before isAutomaticList, which dereferences the playlist.
        if (!vm || vm->selectedPlaylists().empty() || !vm->selectedPlaylists().front() ||
            isAutomaticList(vm->selectedPlaylists().front())) {
            continue;
        }
        auto picker = vm->finderVM() ? vm->finderVM()->finderPicker() : nullptr;
        if (!picker) {
            continue;
        }
        // The picker may finish long after this call, so the callback holds the model weakly and
        // does nothing once it is gone.
        std::weak_ptr<OVLocalLibraryVM> weakVM = vm;
        picker->pickMediaItems([weakVM](bool picked, std::optional<OVFinderPickerController::Items> items) {
            auto model = weakVM.lock();
            // A cancelled or empty pick changes nothing. No playlist is passed on, so the target
            // is whatever the model holds as selected when the pick ends, not when the picker
            // opened.
            if (model && picked && items && !items->empty()) {
                model->addSongsToSelectedPlaylist(OVLibraryItems(items->begin(), items->end()));
            }
        });
    }
}

std::shared_ptr<OVMusicBrowser> OVMusicBrowserController::localBrowser() const {
    for (const auto& browser : browsers_) {
        if (browser->sourceType() == OVMusicDataStoreType::OVMusicDataStoreTypeLocal) {
            return browser;
        }
    }
    return nullptr;
}

// Gives nullptr both when there is no local browser and when it does not offer the editing calls,
// so the methods below need one check for either case.
std::shared_ptr<OVMusicLocalLibraryAction> OVMusicBrowserController::localActions() const {
    return std::dynamic_pointer_cast<OVMusicLocalLibraryAction>(localBrowser());
}

void OVMusicBrowserController::addNewPlaylist() {
    if (auto actions = localActions()) {
        actions->addNewPlaylist();
    }
}

void OVMusicBrowserController::createPlaylist(std::function<void(Playlist)> completion) {
    if (auto actions = localActions()) {
        // Without an editing side the completion is called before this returns, so the caller is
        // not left waiting. It is tested first because calling an empty std::function throws.
        actions->createPlaylist(std::move(completion));
    } else if (completion) {
        completion(nullptr);
    }
}

void OVMusicBrowserController::addFiles(const MediaItems& items) {
    if (auto actions = localActions()) {
        actions->addFiles(items);
    }
}

void OVMusicBrowserController::importDroppedFiles(const MediaItems& items, int64_t row) {
    if (auto actions = localActions()) {
        // The row is passed on as it came; no range is checked here.
        actions->importDroppedFiles(items, row);
    }
}

void OVMusicBrowserController::addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) {
    if (auto actions = localActions()) {
        actions->addItemsToPlaylist(items, playlist);
    }
}

void OVMusicBrowserController::addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                                              const Playlist& playlist) {
    if (auto actions = localActions()) {
        actions->addItemsToPlaylistByIdentifier(identifiers, playlist);
    }
}

// Hands out the same view on each call, unlike the client's default, and nullptr if the interface
// did not set the outlet.
std::shared_ptr<ui::View> OVMusicBrowserController::browserView() {
    return browserView_;
}

std::shared_ptr<ui::View> OVMusicBrowserController::rootContainerView() {
    return rootContainerView_;
}

// Sections share one outline, so a change in one moves the rows of those after it. If the local
// section gains 3 rows, the radio columns stay, the columns of the Music library browser shift
// down by 3, and the local browser's own columns are left alone here.
void OVMusicBrowserController::shiftSelections(int64_t count, OVMusicLibraryColumn& column, bool down) {
    // Without a source type the column has no known place in the order, so nothing can be said to
    // come after it.
    if (!column.sourceType) {
        return;
    }
    bool passed = false;
    for (const auto& browser : browsers_) {
        if (passed) {
            for (const auto& each : browser->columns()) {
                down ? each->shiftSelectionDown(count) : each->shiftSelectionUp(count);
            }
        } else if (browser->sourceType() == *column.sourceType) {
            // Set after the test above, so the shifting starts with the next browser. If no
            // browser has this source, nothing shifts.
            passed = true;
        }
    }
}

void OVMusicBrowserController::didInsertRows(int64_t count, OVMusicLibraryColumn& column) {
    shiftSelections(count, column, true);
}

// The count is passed unchanged here too; the flag, not the sign, gives the direction.
void OVMusicBrowserController::didRemoveRows(int64_t count, OVMusicLibraryColumn& column) {
    shiftSelections(count, column, false);
}
