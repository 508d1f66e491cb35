#pragma once

#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioLoadReceiver.h"
#include "app/radio/OVRadioStoreCoordinator.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Collections;
class OVRadioRequest;
class RadioCollection;

// The radio source's view model: the root list (the resources list "DefaultCollection", then the catalogue's
// collections when online; signed out, one "Radio"/"Login" entry), the children of a selected entry, country or
// collection through the radio store, paging, play requests and the radio-partner notice.
//
// Every load ends: its entries and any error reach finishLoad, an empty list included, so the column never waits
// for ever. An answer for a load that was replaced or cancelled is dropped whole: no error view, and the active
// collection (what paging and play requests use) stays the one of the last delivered answer. Make it with
// std::make_shared (completions hold it weakly). Main thread only.
class OVRadioLibraryVM : public OVMusicLibraryVM, public OVRadioLoadReceiver, public OVMusicColumnActionSource {
public:
    static constexpr const char* kDefaultCollectionResource = "DefaultCollection";
    static constexpr const char* kCollectionNameKey = "Collection Name";
    static constexpr const char* kChildNodesKey = "Child Nodes";
    static constexpr const char* kIdentifierKey = "Identifier";
    static constexpr const char* kFilterTypeKey = "Filter Type";
    static constexpr const char* kLoginEntryName = "Radio";
    static constexpr const char* kCollectionListName = "Collection";
    static constexpr const char* kRadioStationAlertShownKey = "kRadioStationAlertShown";
    static constexpr const char* kShouldShowRadioStationAlertKey = "ShouldShowRadioStationAlert";

    // Where the view model's answers come from; the default is the shared radio store, the program's resources,
    // the user defaults, the alert catalogue and the director's player. Tests replace pieces.
    struct Store {
        std::function<std::shared_ptr<OVRadioRequest>(const std::shared_ptr<OVDataStoreItem>&,
                                                      OVRadioStoreCoordinator::Completion)>
            fetchCountryItems;
        std::function<std::shared_ptr<OVRadioRequest>(const std::shared_ptr<OVDataStoreItem>&,
                                                      OVRadioStoreCoordinator::Completion,
                                                      OVRadioStoreCoordinator::LoadCaller)>
            fetchCollectionItems;
        std::function<std::shared_ptr<OVRadioRequest>(OVRadioStoreCoordinator::Completion)> fetchLocalRadios;
        std::function<std::shared_ptr<OVRadioRequest>(OVRadioStoreCoordinator::Completion)> fetchPopularRadios;
        std::function<void(const std::shared_ptr<OVRadioRequest>&)> cancelRequest;
        std::function<std::shared_ptr<OVRadioRequest>(OVRadioItemCollection&,
                                                      OVRadioItemCollection::NextPageCompletion)>
            loadNextPage;
        std::function<std::optional<fnd::Error>()> networkFailureError;
        // The resources list "DefaultCollection" (an array), null when missing.
        std::function<fnd::Value()> defaultCollection;
        std::function<std::shared_ptr<Collections>()> localCollections;
        std::function<bool()> isRadioServiceEnabled;
        // The radio-partner notice: the index of the pressed button.
        std::function<int64_t()> showRadioStationAlert;
        std::function<void()> pausePlayback;
    };
    static Store sharedStore();

    explicit OVRadioLibraryVM(Store store = sharedStore());
    ~OVRadioLibraryVM() override;

    const std::shared_ptr<OVRadioItemCollection>& activeCollection() const { return activeCollection_; }
    const OVLibraryItem& activeRootItem() const { return activeRootItem_; }
    const std::shared_ptr<OVRadioRequest>& nextPageRequest() const { return nextPageRequest_; }

    // Whether a collection's children are stations (else collections): all but four catalogue permalinks.
    static bool listsStations(const RadioCollection& collection);

    // ---- The library view model.
    void loadRootItems() override;
    void playItem(const OVLibraryItem& item) override;
    void pausePlayback() override;
    void loadNextPage() override;
    bool canLoadMore(const OVLibraryItem& item) override;
    LoadRequest makeLoadRequest(const OVLibraryItem& parent) override;
    void cancelLoadRequest(const LoadRequest& token) override;
    void beginLoad(const OVLibraryItem& item) override;
    // Also the radio store's report (same signature): the base's end of a load, then the radio-partner notice.
    void finishLoad(std::optional<OVLibraryItems> items, const OVLibraryItem& item,
                    std::optional<fnd::Error> error) override;

    // ---- The radio store's report.
    void setActiveCollection(std::shared_ptr<OVRadioItemCollection> collection) override;

    // ---- The columns' action source: radio has no sort order, playlists or play time.
    int64_t sortType() override { return 0; }
    void fetchPlaylists(PlaylistsCompletion) override {}
    void setSortType(int64_t) override {}
    void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) override;

private:
    struct PendingLoad;
    enum class AnswerKind { stations, collection, country, countries };

    OVRadioStoreCoordinator::Completion answerFor(const std::shared_ptr<PendingLoad>& load, AnswerKind kind);
    void answer(const std::shared_ptr<PendingLoad>& load, AnswerKind kind,
                std::shared_ptr<OVRadioItemCollection> collection, std::optional<fnd::Error> error,
                const std::shared_ptr<OVRadioRequest>& holder);
    void deliver(const std::shared_ptr<PendingLoad>& load, std::shared_ptr<OVRadioItemCollection> collection,
                 std::optional<fnd::Error> error);
    bool isCurrent(const std::shared_ptr<PendingLoad>& load, const std::shared_ptr<OVRadioRequest>& holder) const;
    void cancelLoad(PendingLoad& load);
    void showRadioStationNotice();

    Store store_;
    std::shared_ptr<OVRadioItemCollection> activeCollection_;
    OVLibraryItem activeRootItem_;
    std::shared_ptr<OVRadioRequest> searchRequest_;
    std::shared_ptr<OVRadioRequest> nextPageRequest_;
    std::shared_ptr<PendingLoad> currentLoad_;
    // How many loads have ended, to tell an answer given before the fetch returned.
    uint64_t finishedLoads_ = 0;
};
