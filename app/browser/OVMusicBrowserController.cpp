#include "app/browser/OVMusicBrowserController.h"

#include "app/browser/OVBrowserRootColumn.h"
#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalMusicBrowser.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/music/OVPlayExtension.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

#include <mutex>

namespace {

OVMusicBrowserController::BrowserFactory& defaultLocalBrowserFactory() {
    static OVMusicBrowserController::BrowserFactory factory;
    return factory;
}

// An item named only by its identifier: what the router hands over to reveal.
class OVRevealedItem : public OVDataStoreItem {
public:
    explicit OVRevealedItem(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier() const override { return identifier_; }
    std::string name() const override { return {}; }
    bool isCollection() const override { return false; }

private:
    std::string identifier_;
};

OVLibraryItem revealedItem(const std::optional<OVMediaItemRef>& item) {
    if (!item || item->identifier.empty()) {
        return nullptr;
    }
    return std::make_shared<OVRevealedItem>(item->identifier);
}

} // namespace

void OVMusicBrowserController::setDefaultLocalBrowserFactory(BrowserFactory factory) {
    defaultLocalBrowserFactory() = std::move(factory);
}

OVMusicBrowserController::OVMusicBrowserController() : localBrowserFactory_(defaultLocalBrowserFactory()) {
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

// The browsers, the extensions and the source column go first, before the views they point into.
OVMusicBrowserController::~OVMusicBrowserController() {
    for (const auto& browser : browsers_) {
        browser->tearDown();
    }
    browsers_.clear();
    extensions_.clear();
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
    if (!browserContainerView_ || !browserContainerView_->superview()) {
        return;
    }
    if (!browserContainerConstraint_.empty()) {
        ui::LayoutConstraint::deactivateConstraints(browserContainerConstraint_);
    }
    if (browserView_) {
        ui::Rect frame = browserView_->frame();
        frame.size.height = height;
        browserView_->setFrame(frame);
    }
    ui::View& container = *browserContainerView_;
    ui::View& superview = *container.superview();
    container.setTranslatesAutoresizingMaskIntoConstraints(false);
    browserContainerConstraint_ = {
        container.leadingAnchor().constraintEqualToAnchor(superview.leadingAnchor()),
        container.trailingAnchor().constraintEqualToAnchor(superview.trailingAnchor()),
        container.heightAnchor().constraintEqualToConstant(height),
        container.topAnchor().constraintEqualToAnchor(superview.topAnchor()),
    };
    ui::LayoutConstraint::activateConstraints(browserContainerConstraint_);
    superview.layoutSubtreeIfNeeded();
}

void OVMusicBrowserController::loadBrowsers(const std::optional<OVMediaItemRef>& item) {
    isBrowserLoaded_ = false;
    rootColumn_ = OVBrowserSourceColumn::make();
    for (const auto& browser : browsers_) {
        browser->tearDown();
    }
    browsers_.clear();
    if (localBrowserFactory_) {
        if (std::shared_ptr<OVMusicBrowser> local = localBrowserFactory_()) {
            local->setClient(weak_from_this());
            local->setDelegate(weak_from_this());
            browsers_.push_back(local);
        }
    }
    rootDataRequestedBrowserCount_ = static_cast<int64_t>(browsers_.size());
    lastSelectedRootId_ = OVDefaults::sharedDefaults()->selectedCollectionItem();
    const OVLibraryItem reveal = revealedItem(item);
    // A copy: attaching may not change the list, but the loop must not depend on it.
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        if (reveal) {
            browser->setSelectedItem(reveal);
        }
        if (auto column = browser->makeRootColumn()) {
            browser->columns().push_back(column);
            rootColumnDidLoad(column, *browser);
        }
    }
}

void OVMusicBrowserController::rootColumnDidLoad(const std::shared_ptr<OVMusicLibraryColumn>& /*column*/,
                                                 OVMusicBrowser& /*browser*/) {
    attachRootColumns();
}

// The source column is built once every source has its root column; later calls (a source rebuilt) only add the
// new sections.
void OVMusicBrowserController::attachRootColumns() {
    if (!rootColumn_) {
        return;
    }
    for (const auto& browser : browsers_) {
        if (browser->columns().empty() ||
            !std::dynamic_pointer_cast<OVBrowserRootColumn>(browser->columns().front())) {
            return;
        }
    }
    const bool firstBuild = rootColumn_->rootColumns.empty();
    if (firstBuild) {
        rootColumn_->columnNumber = 0;
        rootColumn_->columnWidth = static_cast<float>(kRootColumnWidth);
        rootColumn_->maxColumnWidth = static_cast<float>(kRootColumnWidth);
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
    std::vector<std::shared_ptr<OVMusicBrowser>> newBrowsers;
    for (const auto& browser : browsers_) {
        auto root = std::dynamic_pointer_cast<OVBrowserRootColumn>(browser->columns().front());
        if (!root->sourceType || !rootColumn_->rootColumnHash.contains(*root->sourceType)) {
            newBrowsers.push_back(browser);
        }
    }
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
        if (newBrowsers.size() == browsers_.size()) {
            outline->reloadData();
            for (const auto& root : rootColumn_->rootColumns) {
                for (const auto& node : root->rootNodes) {
                    root->expandNode(node);
                }
            }
        }
    }
    for (const auto& browser : newBrowsers) {
        if (browser->libraryVM()) {
            browser->libraryVM()->loadRootItems();
        }
    }
}

void OVMusicBrowserController::rootDataDidLoad(OVMusicBrowser& /*browser*/) {
    if (rootDataRequestedBrowserCount_ <= 0) {
        return;
    }
    --rootDataRequestedBrowserCount_;
    if (rootDataRequestedBrowserCount_ == 0 && lastSelectedRootId_) {
        isBrowserLoaded_ = true;
        selectSource(*lastSelectedRootId_, std::nullopt);
    }
}

// Until the other sources come, a saved entry of another source selects the local library's "All Songs".
void OVMusicBrowserController::selectSource(const fnd::Dictionary& selection,
                                            const std::optional<OVMediaItemRef>& item) {
    fnd::Dictionary record = selection;
    auto type = record.find(kCollectionTypeKey);
    const int64_t raw = type == record.end() ? -1 : type->second.intValue(-1);
    const bool served = std::any_of(browsers_.begin(), browsers_.end(), [raw](const auto& browser) {
        return rawValue(browser->sourceType()) == raw;
    });
    if (!served && musicDataStoreTypeFromRaw(raw)) {
        record[kCollectionTypeKey] = fnd::Value(0);
        record[kIdentifierKey] = fnd::Value(kAllSongs);
    }
    OVDefaults::sharedDefaults()->setSelectedCollectionItem(record);
    const int64_t selected = record[kCollectionTypeKey].intValue(-1);
    auto identifier = record.find(kIdentifierKey);
    const std::string name = identifier == record.end() ? std::string() : identifier->second.stringValue();
    const OVLibraryItem reveal = revealedItem(item);
    const std::vector<std::shared_ptr<OVMusicBrowser>> browsers = browsers_;
    for (const auto& browser : browsers) {
        if (rawValue(browser->sourceType()) == selected) {
            browser->selectRoot(name, reveal);
        }
    }
}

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
    const OVLibraryItem playlist = local->selectedPlaylists().front();
    local->resetItemState(playlist);
    local->loadChildren(playlist);
}

void OVMusicBrowserController::reloadSelectedCollection() {
    const std::optional<int16_t> selected = selectedSourceType();
    if (!selected) {
        return;
    }
    for (const auto& browser : browsers_) {
        if (rawValue(browser->sourceType()) == *selected) {
            reloadSelectedPlaylist(*browser);
        }
    }
}

void OVMusicBrowserController::addNewPlaylist() {
    for (const auto& browser : browsers_) {
        if (auto local = std::dynamic_pointer_cast<OVLocalMusicBrowser>(browser)) {
            local->addNewPlaylist();
            return;
        }
    }
}

void OVMusicBrowserController::refreshLocalPlaylists() {
    for (const auto& browser : browsers_) {
        reloadSelectedPlaylist(*browser);
    }
}

std::shared_ptr<ui::View> OVMusicBrowserController::browserView() { return browserView_; }

std::shared_ptr<ui::View> OVMusicBrowserController::rootContainerView() { return rootContainerView_; }

void OVMusicBrowserController::shiftSelections(int64_t count, OVMusicLibraryColumn& column, bool down) {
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
            passed = true;
        }
    }
}

void OVMusicBrowserController::didInsertRows(int64_t count, OVMusicLibraryColumn& column) {
    shiftSelections(count, column, true);
}

void OVMusicBrowserController::didRemoveRows(int64_t count, OVMusicLibraryColumn& column) {
    shiftSelections(count, column, false);
}
