#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "app/music/OVMusicPlayerQueue.h"

#include <memory>
#include <string>
#include <vector>

class OVMediaItem;

// Binds the play queue to the media store and the user defaults so that it survives a restart: the restore at
// launch rebuilds the current item, the three lists and the active collection; the save writes the three lists
// back, at the end and also a little after the last change, so a crash loses at most that much.
//
// A friend of the queue: it reads and sets the queue's fields directly. Main thread only; the store's answers
// arrive on the main queue and hold the queue weakly (nothing happens once it is gone).
class OVMusicQueuePersistence {
public:
    // The source of the saved current item, beside "MusicPlayerActiveItemIden". Without it the item is looked up
    // where the active collection lives, as older versions did.
    static constexpr const char* kActiveItemSourceKey = "MusicPlayerActiveItemSource";
    // Seconds between the last change of a list and its save.
    static constexpr double kSaveDelay = 2.0;

    // Starts the restore; its steps finish later, in any order. Anything the user did before a step finishes wins:
    // items added to a list meanwhile stay after the restored ones, and an item already made current (or a
    // collection already made active) is not replaced.
    static void restore(OVMusicPlayerQueue& queue);
    // Writes every attached list into the store now; a pending delayed save is dropped.
    static void save(OVMusicPlayerQueue& queue);
    // The queue changed a list: the lists are saved kSaveDelay seconds after the last such call.
    static void listsChanged(OVMusicPlayerQueue& queue);
    // Records `item` as the saved current item with its own source, or forgets both keys for nullptr. The queue
    // calls it wherever it writes "MusicPlayerActiveItemIden".
    static void rememberActiveItem(const std::shared_ptr<OVMediaItem>& item);

private:
    // The restore's steps, each finishing on the main queue.
    static void fetchActiveItem(OVMusicPlayerQueue& queue, const std::string& identifier);
    static void loadList(OVMusicPlayerQueue& queue, OVMusicPlayerQueue::List list);
    // Binds the list to its store collection (through a copy) with its stored entries and the items they resolved to.
    static void attachList(OVMusicPlayerQueue& queue, OVMusicPlayerQueue::List list,
                           std::shared_ptr<OVDataStoreItemCollection> collection,
                           std::vector<OVMixedSourceRecord> stored, std::vector<std::shared_ptr<OVMediaItem>> restored);
    static void restoreActiveCollection(OVMusicPlayerQueue& queue, const std::string& identifier);
    static void applyFetchedActiveCollection(OVMusicPlayerQueue& queue,
                                             std::shared_ptr<OVDataStoreItemCollection> collection,
                                             const std::string& identifier);
    // Writes the attached lists; `wait`: until they are in the file (else the store's queue finishes the job).
    static void writeLists(OVMusicPlayerQueue& queue, bool wait);
};
