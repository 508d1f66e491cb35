/*
 * Feeds the radio columns from a replaceable set of store functions. Selecting an entry makes a
 * PendingLoad, whose fetch answers through answer and deliver into finishLoad; paging goes from
 * loadNextPage to finishLoad directly, and the root list is built in one call without a load.
 * currentLoad_ and nextPageRequest_ mark whose answers still count, and activeCollection_ is the
 * list that paging continues. A fetch may answer before it returns, so the order in which this
 * state is set matters throughout.
 */
#include "app/browser/OVRadioLibraryVM.h"

#include "app/alerts/OVAlerts.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioValidator.h"
#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/music/OVPlayExtension.h"
#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <array>
#include <string_view>

// One children load: its fetch's holder (known once the fetch returns), the countries' follow-up page, and whether
// it was cancelled. Answers compare against the load itself, so a replaced load's answer is told apart even before
// its holder is known.
struct OVRadioLibraryVM::PendingLoad {
    OVLibraryItem parent;
    std::shared_ptr<OVRadioRequest> holder;
    std::shared_ptr<OVRadioRequest> followUp;
    // Set even when there is no holder to cancel yet, so a late answer is still dropped.
    bool cancelled = false;
};

namespace {

constexpr std::array<std::string_view, 4> kCollectionListPermalinks = {
    "categories/radioline_moods", "categories/radioline_music~~", "categories/radioline_radios~~", "file://tags.json"};

// Looks in the "data" folder first, then at the top level of the resources. A missing bundle, file
// or readable list gives a null value, which loadRootItems turns into a title without a name or
// children.
fnd::Value readDefaultCollection() {
    auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return {};
    }
    std::optional<std::string> path =
        bundle->pathForResource(OVRadioLibraryVM::kDefaultCollectionResource, "plist", "data");
    if (!path) {
        path = bundle->pathForResource(OVRadioLibraryVM::kDefaultCollectionResource, "plist");
    }
    if (!path) {
        return {};
    }
    fnd::Expected<fnd::Value> list = fnd::PropertyList::readFile(*path);
    return list ? *list : fnd::Value();
}

// An entry starts with its own type as its parent type too; only the section's title and the
// sign-in entry are marked as a radio source.
std::shared_ptr<OVRadioLibraryRootItem> makeRootItem(std::optional<std::string> name,
                                                     std::optional<std::string> identifier,
                                                     std::optional<OVRadioLibraryRootItemType> type, bool source) {
    auto item = std::make_shared<OVRadioLibraryRootItem>();
    item->setName(std::move(name));
    item->setIdentifier(std::move(identifier));
    item->setType(type);
    item->setParentType(type);
    if (source) {
        item->setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
    }
    return item;
}

std::optional<std::string> textOf(const fnd::Value& value) {
    return value.isString() ? std::optional<std::string>(value.stringValue()) : std::nullopt;
}

// Stricter than isCurrent: a missing holder or a missing request counts as dead here, while
// isCurrent lets both pass.
bool isLive(const std::shared_ptr<OVRadioRequest>& holder) {
    return holder && holder->request && !holder->request->isCancelled();
}

} // namespace

// The coordinator is looked up when a function is called, not when the store is built.
OVRadioLibraryVM::Store OVRadioLibraryVM::sharedStore() {
    Store store;
    store.fetchCountryItems = [](const auto& item, auto completion) {
        return OVRadioStoreCoordinator::shared()->fetchCountryItems(item, std::move(completion));
    };
    store.fetchCollectionItems = [](const auto& item, auto completion, auto caller) {
        return OVRadioStoreCoordinator::shared()->fetchCollectionItems(item, std::move(completion), std::move(caller));
    };
    store.fetchLocalRadios = [](auto completion) {
        return OVRadioStoreCoordinator::shared()->fetchLocalRadios(std::move(completion));
    };
    store.fetchPopularRadios = [](auto completion) {
        return OVRadioStoreCoordinator::shared()->fetchPopularRadios(std::move(completion));
    };
    store.cancelRequest = [](const auto& holder) { OVRadioStoreCoordinator::shared()->cancelRequest(holder); };
    store.loadNextPage = [](OVRadioItemCollection& collection, auto completion) {
        return collection.loadNextPage(std::move(completion));
    };
    store.networkFailureError = [] { return OVRadioStoreCoordinator::networkFailureError(); };
    store.defaultCollection = readDefaultCollection;
    store.localCollections = [] { return Collections::localCollections(); };
    store.isRadioServiceEnabled = [] { return shouldEnableRadioService(); };
    store.showRadioStationAlert = [] { return OVAlerts::OVRadioStationError(); };
    store.pausePlayback = [] { OrvoDirector::director().mediaPlayer().pausePlayback(); };
    return store;
}

OVRadioLibraryVM::OVRadioLibraryVM(Store store) : store_(std::move(store)) {
    setSourceType(OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
}

// Completions hold the view model weakly and would be dropped anyway; cancelling also tells the
// store to stop the request.
OVRadioLibraryVM::~OVRadioLibraryVM() {
    if (currentLoad_) {
        cancelLoad(*currentLoad_);
    }
}

bool OVRadioLibraryVM::listsStations(const RadioCollection& collection) {
    for (std::string_view permalink : kCollectionListPermalinks) {
        if (collection.permalink() == permalink) {
            return false;
        }
    }
    return true;
}

void OVRadioLibraryVM::loadRootItems() {
    if (auto target = delegate()) {
        target->didBeginLoading(nullptr);
    }
    OVLibraryItems items;
    if (store_.isRadioServiceEnabled()) {
        const fnd::Value list = store_.defaultCollection();
        // Just the first element of the resources list is used: its name becomes the title and its
        // child nodes the entries below.
        const fnd::Value first = list.isArray() && list.size() > 0 ? list[0] : fnd::Value();
        items.push_back(
            makeRootItem(textOf(first[kCollectionNameKey]), std::nullopt, OVRadioLibraryRootItemType::root, true));
        const fnd::Value& children = first[kChildNodesKey];
        for (size_t index = 0; children.isArray() && index < children.size(); ++index) {
            const fnd::Value& child = children[index];
            // The filter text picks the entry's type: "3" gives country, which makeLoadRequest can
            // fetch. Missing or unreadable text leaves the type empty, and selecting such an entry
            // ends in an empty list.
            const std::optional<std::string> filter = textOf(child[kFilterTypeKey]);
            items.push_back(makeRootItem(textOf(child[kCollectionNameKey]), textOf(child[kIdentifierKey]),
                                         filter ? radioLibraryRootItemTypeFromText(*filter) : std::nullopt, false));
        }
        // The catalogue's collections are added below the resource entries only when no network
        // failure is reported; offline, the list ends with the resource entries.
        if (!store_.networkFailureError()) {
            auto top = OVRadioItemCollection::initWithName(store_.localCollections(), kCollectionListName,
                                                           OVRadioDataStoreItemType::OVRadioDataStoreItemTypeExplore);
            if (auto collections = top->addItems()) {
                items.insert(items.end(), collections->begin(), collections->end());
            }
        }
    } else {
        items.push_back(makeRootItem(std::string(kLoginEntryName),
                                     std::string(OVRadioLibraryRootItem::kLoginIdentifier),
                                     OVRadioLibraryRootItemType::root, true));
    }
    finishRootLoad(std::move(items), std::nullopt);
}

void OVRadioLibraryVM::playItem(const OVLibraryItem& item) {
    OVPlayExtension::postPlayTrigger(item, activeCollection_);
}

void OVRadioLibraryVM::pausePlayback() {
    if (store_.pausePlayback) {
        store_.pausePlayback();
    }
}

// The argument is ignored: the answer concerns the active collection, and only pages of countries
// or of radios can be continued. This is why loadNextPage may pass null.
bool OVRadioLibraryVM::canLoadMore(const OVLibraryItem&) {
    if (!activeCollection_) {
        return false;
    }
    const auto& page = activeCollection_->radios();
    if (!std::dynamic_pointer_cast<RadiolineCountries>(page) && !std::dynamic_pointer_cast<Radios>(page)) {
        return false;
    }
    return activeCollection_->hasMorePages();
}

void OVRadioLibraryVM::loadNextPage() {
    if (!canLoadMore(nullptr)) {
        return;
    }
    std::weak_ptr<OVMusicLibraryVM> weakSelf = weak_from_this();
    nextPageRequest_ = store_.loadNextPage(
        *activeCollection_, [weakSelf](OVRadioItemCollection::Items items, std::shared_ptr<OVRadioRequest> holder) {
            // beginLoad empties nextPageRequest_, so a page asked for under the previous entry no
            // longer matches and can't land in the new entry's column.
            auto self = std::static_pointer_cast<OVRadioLibraryVM>(weakSelf.lock());
            if (!self || !self->activeRootItem_ || holder != self->nextPageRequest_ || !isLive(holder)) {
                return;
            }
            self->finishLoad(std::move(items), self->activeRootItem_, std::nullopt);
        });
}

// Picks the fetch from the parent's class and, for a root entry, its type. Returns the load as the
// caller's token for cancelling, or null when the load has already ended and there is nothing left
// to cancel.
OVMusicLibraryVM::LoadRequest OVRadioLibraryVM::makeLoadRequest(const OVLibraryItem& parent) {
    if (!parent) {
        return nullptr;
    }
    // beginLoad cancels the load before this one; only then does this one become current.
    activeRootItem_ = parent;
    beginLoad(parent);
    auto load = std::make_shared<PendingLoad>();
    load->parent = parent;
    currentLoad_ = load;

    // Tells an answer given inside the fetch call: if the count was 4 and finishLoad ran during
    // the fetch, it is now 5, and a token would stand for a finished load.
    const uint64_t finishedBefore = finishedLoads_;
    bool fetched = true;
    std::shared_ptr<OVRadioRequest> holder;
    if (auto root = std::dynamic_pointer_cast<OVRadioLibraryRootItem>(parent)) {
        const auto type = root->type();
        if (type == OVRadioLibraryRootItemType::country) {
            holder = store_.fetchCountryItems(nullptr, answerFor(load, AnswerKind::countries));
        } else if (type == OVRadioLibraryRootItemType::local) {
            holder = store_.fetchLocalRadios(answerFor(load, AnswerKind::stations));
        } else if (type == OVRadioLibraryRootItemType::popular) {
            holder = store_.fetchPopularRadios(answerFor(load, AnswerKind::stations));
        } else {
            fetched = false;
        }
    } else if (std::dynamic_pointer_cast<RadioCollection>(parent)) {
        OVRadioStoreCoordinator::LoadCaller caller;
        std::weak_ptr<PendingLoad> weakLoad = load;
        // The holder is read when asked for, since it isn't known until the fetch has returned;
        // the weak pointer keeps this function from prolonging the load's life.
        caller.pendingHolder = [weakLoad] {
            auto pending = weakLoad.lock();
            return pending ? pending->holder : nullptr;
        };
        caller.receiver = std::dynamic_pointer_cast<OVRadioLoadReceiver>(shared_from_this());
        holder = store_.fetchCollectionItems(parent, answerFor(load, AnswerKind::collection), std::move(caller));
    } else if (std::dynamic_pointer_cast<RadiolineCountry>(parent)) {
        holder = store_.fetchCountryItems(parent, answerFor(load, AnswerKind::country));
    } else {
        fetched = false;
    }

    if (finishedLoads_ != finishedBefore) {
        // Answered before the fetch returned (offline, or a list from the resources).
        return nullptr;
    }
    if (!fetched || !holder) {
        // Nothing will answer: end the load here so the column does not wait for ever.
        if (currentLoad_ == load) {
            currentLoad_.reset();
        }
        // Calls the base directly, so this empty end neither raises finishedLoads_ nor brings up
        // the radio-partner notice.
        OVMusicLibraryVM::finishLoad(OVLibraryItems{}, parent, std::nullopt);
        return nullptr;
    }
    // From here on cancelLoad can reach the request itself; until now it could only set the flag.
    load->holder = holder;
    return load;
}

void OVRadioLibraryVM::cancelLoadRequest(const LoadRequest& token) {
    if (!token) {
        return;
    }
    // The cast is unchecked: the token must be one that makeLoadRequest returned.
    cancelLoad(*std::static_pointer_cast<PendingLoad>(token));
}

void OVRadioLibraryVM::cancelLoad(PendingLoad& load) {
    // Flagged before the store is told, so an answer sent from within cancelRequest already fails
    // isCurrent. The follow-up is moved out and so is cancelled at most once.
    load.cancelled = true;
    if (load.holder && store_.cancelRequest) {
        store_.cancelRequest(load.holder);
    }
    if (auto followUp = std::move(load.followUp); followUp && store_.cancelRequest) {
        store_.cancelRequest(followUp);
    }
}

// Stops what could still answer for the previous entry, the next page as well as the children
// load, before the base starts the new one.
void OVRadioLibraryVM::beginLoad(const OVLibraryItem& item) {
    if (auto request = std::move(nextPageRequest_); request && store_.cancelRequest) {
        store_.cancelRequest(request);
    }
    // The countries' follow-up page belongs to the load being replaced.
    if (currentLoad_) {
        cancelLoad(*currentLoad_);
        currentLoad_.reset();
    }
    OVMusicLibraryVM::beginLoad(item);
}

OVRadioStoreCoordinator::Completion OVRadioLibraryVM::answerFor(const std::shared_ptr<PendingLoad>& load,
                                                                AnswerKind kind) {
    // The load is captured strongly, so its address can't be reused while an answer is outstanding
    // and comparing pointers in isCurrent stays reliable.
    std::weak_ptr<OVMusicLibraryVM> weakSelf = weak_from_this();
    return [weakSelf, load, kind](std::shared_ptr<OVRadioItemCollection> collection, std::optional<fnd::Error> error,
                                  std::shared_ptr<OVRadioRequest> holder) {
        if (auto self = std::static_pointer_cast<OVRadioLibraryVM>(weakSelf.lock())) {
            self->answer(load, kind, std::move(collection), std::move(error), holder);
        }
    };
}

bool OVRadioLibraryVM::isCurrent(const std::shared_ptr<PendingLoad>& load,
                                 const std::shared_ptr<OVRadioRequest>& holder) const {
    if (load != currentLoad_ || load->cancelled) {
        return false;
    }
    // A holder that was cancelled answers with the cancellation: nobody waits for it.
    return !holder || !holder->request || !holder->request->isCancelled();
}

void OVRadioLibraryVM::answer(const std::shared_ptr<PendingLoad>& load, AnswerKind kind,
                              std::shared_ptr<OVRadioItemCollection> collection, std::optional<fnd::Error> error,
                              const std::shared_ptr<OVRadioRequest>& holder) {
    if (!isCurrent(load, holder)) {
        return;
    }
    // Only a successful first page takes this way, and only once: the follow-up goes straight to
    // deliver even if more pages remain. Its items are ignored, because deliver takes the entries
    // from the collection.
    if (kind == AnswerKind::countries && !error && collection && collection->hasMorePages()) {
        // The first page of countries is short: fetch one more before showing the list.
        activeCollection_ = collection;
        std::weak_ptr<OVMusicLibraryVM> weakSelf = weak_from_this();
        load->followUp =
            store_.loadNextPage(*collection, [weakSelf, load, collection](OVRadioItemCollection::Items,
                                                                          std::shared_ptr<OVRadioRequest> followUp) {
                auto self = std::static_pointer_cast<OVRadioLibraryVM>(weakSelf.lock());
                if (!self || !self->isCurrent(load, followUp)) {
                    return;
                }
                self->deliver(load, collection, std::nullopt);
            });
        return;
    }
    deliver(load, std::move(collection), std::move(error));
}

void OVRadioLibraryVM::deliver(const std::shared_ptr<PendingLoad>& load,
                               std::shared_ptr<OVRadioItemCollection> collection, std::optional<fnd::Error> error) {
    // Cleared before finishLoad, so a load started from within it isn't wiped out afterwards. The
    // active collection is likewise replaced first, so paging asked for there sees the new list; a
    // null collection turns paging off.
    currentLoad_.reset();
    OVLibraryItems items;
    if (collection) {
        if (auto entries = collection->addItems()) {
            items = std::move(*entries);
        }
    }
    activeCollection_ = std::move(collection);
    finishLoad(std::move(items), load->parent, std::move(error));
}

void OVRadioLibraryVM::finishLoad(std::optional<OVLibraryItems> items, const OVLibraryItem& item,
                                  std::optional<fnd::Error> error) {
    // Counted before the base runs, so makeLoadRequest sees the load as ended whatever the base
    // sets off. A load that ends with an error shows no notice.
    ++finishedLoads_;
    OVMusicLibraryVM::finishLoad(std::move(items), item, error);
    if (!error) {
        showRadioStationNotice();
    }
}

void OVRadioLibraryVM::setActiveCollection(std::shared_ptr<OVRadioItemCollection> collection) {
    activeCollection_ = std::move(collection);
}

void OVRadioLibraryVM::showRadioStationNotice() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    if (!defaults || defaults->boolForKey(kRadioStationAlertShownKey)) {
        return;
    }
    // Recorded before the alert is put up, so another load that ends meanwhile doesn't show it
    // twice. It is recorded even when the setting below suppresses the notice.
    defaults->setBool(kRadioStationAlertShownKey, true);
    // Unset means the user has not turned the notice off.
    const fnd::Value shouldShow = defaults->object(kShouldShowRadioStationAlertKey);
    if (shouldShow.isBool() && !shouldShow.boolValue()) {
        return;
    }
    // Pressing the button with index 0 stores the setting as off; other answers leave it as it
    // was.
    if (store_.showRadioStationAlert && store_.showRadioStationAlert() == 0) {
        defaults->setBool(kShouldShowRadioStationAlertKey, false);
    }
}

void OVRadioLibraryVM::totalDuration(const OVLibraryItems&, std::function<void(std::string)> completion) {
    if (!completion) {
        return;
    }
    // Radio has no play time to add up, so the text is fixed; it goes through the main queue and
    // thus arrives after this call has returned.
    fnd::DispatchQueue::main()->async([completion = std::move(completion)] { completion("0 min 0 sec"); });
}
