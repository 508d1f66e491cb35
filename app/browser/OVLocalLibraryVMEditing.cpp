// The editing half of OVLocalLibraryVM: playlists created, renamed and deleted; songs added, removed, deleted and
// moved. Each operation is one request to the store; its completion holds the view model weakly.

#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalLibraryVMDelegate.h"
#include "app/media/OVDataStoreMediaCollection.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/security/Random.h"

#include <set>

namespace {

using Coordinator = OVMusicLocalStoreCoordinator;

// Gives none for a null entry as well as for one that is not a store collection, because the
// dynamic cast yields an empty pointer in both cases. A caller that must tell the two apart has to
// check the entry first.
std::shared_ptr<OVDataStoreItemCollection> asCollection(const OVLibraryItem& item) {
    return std::dynamic_pointer_cast<OVDataStoreItemCollection>(item);
}

// Keeps the order of the songs and leaves out entries that are not media items, null ones
// included, so the result can be shorter than the input.
OVMusicPlayerQueue::Items asMediaItems(const OVLibraryItems& items) {
    OVMusicPlayerQueue::Items media;
    for (const OVLibraryItem& item : items) {
        if (auto song = std::dynamic_pointer_cast<OVMediaItem>(item)) {
            media.push_back(std::move(song));
        }
    }
    return media;
}

// Works by exclusion: a list whose identifier is none of the four fixed ones counts as the user's.
// A further automatic list would have to be named here too, or removeSongs would treat it as a
// user playlist. The list must not be null.
bool isUserPlaylist(const OVLibraryItem& list) {
    const std::string identifier = list->identifier();
    return identifier != OVLocalLibraryVM::kAllSongs && identifier != OVLocalLibraryVM::kRecentlyAdded &&
           identifier != OVLocalLibraryVM::kRecentlyPlayed && identifier != OVLocalLibraryVM::kMostPlayed;
}

// The store target for an addition: none for the library alone.
std::shared_ptr<OVDataStoreItemCollection> additionTarget(const OVLibraryItem& list) {
    // No list and "All Songs" lead to the same target, so addThenReread can add to the library
    // alone and still reread "All Songs" by its identifier.
    if (!list || list->identifier() == OVLocalLibraryVM::kAllSongs) {
        return nullptr;
    }
    return asCollection(list);
}

} // namespace

// Counts by identifier, so an item sent twice weighs once on both sides: for a, a, b with a and b
// in the error's map, failed is 2 and distinct is 2, which is allFailed. The end methods treat
// partlyFailed as a success with an error attached and report both.
OVLocalLibraryVM::BatchOutcome OVLocalLibraryVM::batchOutcome(const std::optional<fnd::Error>& error,
                                                              const OVLibraryItems& sent) {
    if (!error) {
        return BatchOutcome::succeeded;
    }
    const fnd::Value& info = error->userInfo();
    size_t failed = 0;
    // An error whose user info is not a dictionary leaves failed at 0 and ends as partlyFailed:
    // without names nothing shows that the whole batch was lost.
    if (info.isDictionary()) {
        std::set<std::string> counted;
        for (const OVLibraryItem& item : sent) {
            // Map entries for items that were not sent do not count. The insertion stands last in
            // the condition, so a repeated identifier is found in the set and not counted again.
            if (item && info.contains(item->identifier()) && counted.insert(item->identifier()).second) {
                ++failed;
            }
        }
    }
    std::set<std::string> distinct;
    for (const OVLibraryItem& item : sent) {
        if (item) {
            distinct.insert(item->identifier());
        }
    }
    // The test for more than 0 matters when nothing was sent: 0 failed would equal 0 distinct, and
    // the error would read as allFailed.
    return failed > 0 && failed == distinct.size() ? BatchOutcome::allFailed : BatchOutcome::partlyFailed;
}

// ---- Playlists.

void OVLocalLibraryVM::createPlaylist(const std::string& name, PlaylistCompletion completion) {
    // The record is complete before the first insertion, because the same object with the same
    // identifier is offered again when the store has no root yet.
    auto record = std::make_shared<OVDefaultItemCollection>();
    record->setIdentifier(sec::Random::uuidString());
    record->setCollectionType(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
    record->setMediaSource(OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    record->setItemName(name);
    // An empty order is not the same as none: moveSong gives up on a playlist without an order,
    // and finishRemoval shows the placeholder when an order exists and is empty.
    record->setOrderList(std::vector<std::string>{});

    // The callback writes this local through a reference and it is read right after the call, so
    // the code rests on the rule that insertCollection answers before it returns or not at all.
    bool answered = false;
    auto answer = [&answered, completion](std::shared_ptr<OVDataStoreItemCollection> playlist,
                                          std::optional<fnd::Error> error) {
        answered = true;
        if (completion) {
            completion(std::move(playlist), std::move(error));
        }
    };
    storeCoordinator_->insertCollection(record, answer);
    if (answered) {
        return;
    }
    // A library that never had a playlist has no "RootPlaylist" yet, and the store stores nothing without it: an
    // empty addition into the root makes it, then the playlist goes in.
    storeCoordinator_->addMediaItems(
        nullptr, {}, false, [weak = weakSelf(), record, completion](std::optional<fnd::Error> rootError) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The second try follows the same rule as the first. It is made even when the root
            // addition reported an error, since the insertion itself decides whether the playlist
            // is stored.
            bool stored = false;
            self->storeCoordinator_->insertCollection(
                record, [&stored, completion](std::shared_ptr<OVDataStoreItemCollection> playlist,
                                              std::optional<fnd::Error> error) {
                    stored = true;
                    if (completion) {
                        completion(std::move(playlist), std::move(error));
                    }
                });
            // The second insertion gave no answer either, so the caller is told here: with the
            // root addition's error if there was one, otherwise with code 309.
            if (!stored && completion) {
                completion(nullptr, rootError ? *rootError : fnd::Error(Coordinator::kAddToCollectionFailDomain, 309));
            }
        });
}

// The delegate hears willRenamePlaylist, didFinishRenaming, then either renameFailed or
// playlistRenamed, and last reloadItem, on failure too. The early return stands before the first
// of these, so an unchanged name makes no calls.
void OVLocalLibraryVM::renamePlaylist(const OVLibraryItem& playlist, const std::string& name) {
    if (!playlist || playlist->name() == name) {
        return;
    }
    if (auto target = localDelegate()) {
        target->willRenamePlaylist(playlist);
    }
    // One closure ends both paths, the refused empty name and the store's answer, so the two
    // report in the same order. It asks for the delegate anew before each call, so a change made
    // during one call is seen by the next.
    auto finish = [weak = weakSelf(), playlist](std::optional<fnd::Error> error) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto target = self->localDelegate()) {
            target->didFinishRenaming(playlist);
        }
        if (auto target = self->localDelegate()) {
            if (error) {
                target->renameFailed(playlist, *error);
            } else {
                target->playlistRenamed(playlist);
            }
        }
        if (auto target = self->delegate()) {
            target->reloadItem(playlist);
        }
    };
    // Checked after willRenamePlaylist, so that the end reported here has its beginning. The
    // answer comes inside the caller's own call, not later.
    if (name.empty()) {
        finish(fnd::Error(kStoreParameterErrorDomain, kEmptyNameErrorCode));
        return;
    }
    storeCoordinator_->renameCollection(asCollection(playlist), name, std::move(finish));
}

// Without a local delegate there is no one to confirm and nothing is deleted. removeOrDelete
// differs: there a missing delegate means no question.
void OVLocalLibraryVM::deletePlaylists(const OVLibraryItems& playlists) {
    auto target = localDelegate();
    if (!target) {
        return;
    }
    if (target->confirmPlaylistDeletion(playlists) != 0) {
        return;
    }
    target->willDeletePlaylists(playlists);
    // The null collection asks for deletion from the store itself, not for removal from one list,
    // just as in removeOrDelete.
    storeCoordinator_->deleteMediaItems(playlists, nullptr,
                                        [weak = weakSelf(), playlists](std::optional<fnd::Error> error) {
                                            if (auto self = weak.lock()) {
                                                self->finishPlaylistDeletion(playlists, std::move(error));
                                            }
                                        });
}

// Success and failure do not exclude each other. With a and b sent and b alone in the error's map,
// playlistsDeleted comes first and playlistDeletionFailed second, both with the full list as sent;
// which one failed has to be read from the error.
void OVLocalLibraryVM::finishPlaylistDeletion(const OVLibraryItems& playlists, std::optional<fnd::Error> error) {
    if (auto target = localDelegate()) {
        target->didFinishDeletingPlaylists(playlists);
    }
    if (batchOutcome(error, playlists) != BatchOutcome::allFailed) {
        if (auto target = localDelegate()) {
            target->playlistsDeleted(playlists);
        }
    }
    if (error) {
        if (auto target = localDelegate()) {
            target->playlistDeletionFailed(playlists, *error);
        }
    }
}

// ---- Removing and deleting songs.

void OVLocalLibraryVM::deleteSongs(const OVLibraryItems& songs) {
    // False makes the songs leave the library even when a user playlist is selected. A selection
    // is needed all the same, because removeOrDelete returns without one.
    removeOrDelete(songs, false);
}

void OVLocalLibraryVM::removeSongs(const OVLibraryItems& songs) {
    removeOrDelete(songs, true);
}

// outOfPlaylist decides both the question and the store target, so what is confirmed is what
// happens. With a user playlist selected, removeSongs asks confirmSongRemoval and passes the list;
// deleteSongs asks confirmSongDeletion and passes none.
void OVLocalLibraryVM::removeOrDelete(const OVLibraryItems& songs, bool fromSelectedList) {
    const OVLibraryItem list = selectedPlaylist();
    if (!list) {
        return;
    }
    const bool outOfPlaylist = fromSelectedList && isUserPlaylist(list);
    if (auto target = localDelegate()) {
        const int64_t answer =
            outOfPlaylist ? target->confirmSongRemoval(list->name(), songs) : target->confirmSongDeletion(songs);
        if (answer != 0) {
            return;
        }
    }
    if (auto target = localDelegate()) {
        target->willRemoveSongs(songs, list);
    }
    std::shared_ptr<OVMusicPlayerQueue> queue = musicQueue();
    if (queue) {
        queue->removeDeletedItems(asMediaItems(songs), asCollection(list));
    }
    // Out of a user playlist only that list loses the songs; from the library's own lists they are deleted.
    std::shared_ptr<OVDataStoreItemCollection> collection = outOfPlaylist ? asCollection(list) : nullptr;
    storeCoordinator_->deleteMediaItems(songs, collection,
                                        [weak = weakSelf(), songs, list, queue](std::optional<fnd::Error> error) {
                                            if (auto self = weak.lock()) {
                                                self->finishRemoval(songs, list, std::move(error));
                                            }
                                            // The queue is captured on its own and used outside
                                            // the lock, so the player is updated even when the
                                            // view model is gone by the time the store answers.
                                            if (queue) {
                                                queue->postPlayerUIUpdate();
                                            }
                                        });
}

// Reports in the same order as finishPlaylistDeletion, then looks at what the store holds now to
// decide whether the column has to switch to its placeholder.
void OVLocalLibraryVM::finishRemoval(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                                     std::optional<fnd::Error> error) {
    if (auto target = localDelegate()) {
        target->didFinishRemovingSongs(songs, playlist);
    }
    if (batchOutcome(error, songs) != BatchOutcome::allFailed) {
        if (auto target = localDelegate()) {
            target->songsRemoved(songs, playlist);
        }
    }
    if (error) {
        if (auto target = localDelegate()) {
            target->removingSongsFailed(songs, playlist, *error);
        }
    }
    // The cast also fails for a null list, so a removal without a playlist ends after its reports.
    if (!std::dynamic_pointer_cast<OVDataStoreMediaCollection>(playlist)) {
        return;
    }
    // The stored list is read inside the store's own block, never from here.
    bool emptied = false;
    // The reference to emptied holds because the call is synchronous. It stays false when the list
    // is not found or has no order, so the placeholder needs an order known to be empty.
    storeCoordinator_->fetchCollectionSync(playlist->identifier(),
                                           [&emptied](Coordinator::Object found, std::optional<fnd::Error>) {
                                               if (found) {
                                                   auto order = OVDataStoreMediaCollection(found).orderList();
                                                   emptied = order && order->empty();
                                               }
                                           });
    if (!emptied) {
        return;
    }
    if (auto target = delegate()) {
        target->setColumnHeaderHidden(true, playlist);
    }
    if (auto target = delegate()) {
        target->showEmptyPlaceholder(playlist);
    }
}

// ---- Adding songs.

void OVLocalLibraryVM::addThenReread(const OVLibraryItem& list, const OVLibraryItems& songs,
                                     std::function<void(OVLocalLibraryVM&)> after) {
    // Chains two store requests, the addition and then a read of the list. Both completions lock
    // the view model for themselves and hold it weakly in between, so the chain ends quietly,
    // without running after, once the view model is gone.
    auto weak = weakSelf();
    storeCoordinator_->addMediaItems(
        additionTarget(list), songs, true,
        [weak, list, after = std::move(after)](std::optional<fnd::Error> addError) mutable {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The reread follows a failed addition too, since some of the songs may have arrived.
            // It goes by the list's own identifier because the addition's target is none for "All
            // Songs".
            self->storeCoordinator_->fetchSmartCollections(
                list->identifier(),
                [weak, list, addError, after = std::move(after)](std::optional<Coordinator::MediaItems> read,
                                                                 std::optional<fnd::Error> readError) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    // A failed read leaves items unset, while a list without songs gives an empty
                    // one, so finishLoad can tell the two apart.
                    std::optional<OVLibraryItems> items;
                    if (read) {
                        items.emplace(read->begin(), read->end());
                    }
                    // The addition's error goes before the read's, so songs that were read can
                    // arrive together with an error.
                    self->finishLoad(std::move(items), list, addError ? addError : readError);
                    after(*self);
                });
        });
}

void OVLocalLibraryVM::addSongsToSelectedPlaylist(const OVLibraryItems& songs) {
    const OVLibraryItem list = selectedPlaylist();
    if (!list) {
        return;
    }
    // Comes before the store request, so the load has begun by the time finishLoad ends it.
    beginLoad(list);
    // The view model comes in as an argument; holding it in the closure would keep it alive while
    // the store works.
    addThenReread(list, songs, [list](OVLocalLibraryVM& self) {
        if (auto target = self.delegate()) {
            target->hideEmptyPlaceholder(list);
        }
    });
    if (auto queue = musicQueue()) {
        queue->reloadIfActiveCollection(list);
    }
}

void OVLocalLibraryVM::addDroppedSongs(const OVLibraryItems& songs) {
    const OVLibraryItem list = selectedPlaylist();
    if (!list) {
        return;
    }
    if (auto target = localDelegate()) {
        target->willAddSongs(songs, list);
    }
    // The list is captured, so the queue is told about the list that received the songs even if
    // the selection has changed by then.
    addThenReread(list, songs, [list](OVLocalLibraryVM& self) {
        if (auto queue = self.musicQueue()) {
            queue->reloadIfActiveCollection(list);
        }
    });
}

// Starts no reread, unlike addThenReread: the given playlist need not be the selected one, and
// finishAddition updates the column through delegate calls.
void OVLocalLibraryVM::addSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    if (auto target = localDelegate()) {
        target->willAddSongs(songs, playlist);
    }
    storeCoordinator_->addMediaItems(additionTarget(playlist), songs, true,
                                     [weak = weakSelf(), songs, playlist](std::optional<fnd::Error> error) {
                                         auto self = weak.lock();
                                         if (!self) {
                                             return;
                                         }
                                         self->finishAddition(songs, playlist, std::move(error));
                                         if (auto queue = self->musicQueue()) {
                                             queue->reloadIfActiveCollection(playlist);
                                         }
                                     });
}

void OVLocalLibraryVM::finishAddition(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                                      std::optional<fnd::Error> error) {
    if (auto target = localDelegate()) {
        target->didFinishAddingSongs(songs, playlist);
    }
    // The selection is read at the end, not when the addition began, so a user who has moved on to
    // another list sees no change in the column.
    const OVLibraryItem shown = selectedPlaylist();
    // Lists are matched by identifier, since two objects can stand for the same list. One failed
    // song out of two still passes, and addingSongsFailed then follows songsAdded; if both failed,
    // the column is left as it was.
    if (batchOutcome(error, songs) != BatchOutcome::allFailed && shown && playlist &&
        playlist->identifier() == shown->identifier()) {
        if (auto target = delegate()) {
            target->hideEmptyPlaceholder(playlist);
        }
        if (auto target = delegate()) {
            target->hideError(playlist);
        }
        if (auto target = delegate()) {
            target->setColumnHeaderHidden(false, playlist);
        }
        if (auto target = localDelegate()) {
            target->songsAdded(songs, playlist);
        }
    }
    if (error) {
        if (auto target = localDelegate()) {
            target->addingSongsFailed(songs, playlist, *error);
        }
    }
}

void OVLocalLibraryVM::addSongsOrReport(const std::vector<std::string>& identifiers,
                                        std::optional<OVLibraryItems> songs, std::optional<fnd::Error> error,
                                        const OVLibraryItem& playlist) {
    // The songs decide, not the error: a list that is present goes to addSongs even when it is
    // empty or an error came with it.
    if (songs) {
        addSongs(*songs, playlist);
        return;
    }
    if (auto target = localDelegate()) {
        // songsReadFailed needs an error to refer to, so a read that gave neither songs nor an
        // error is reported with code 306.
        target->songsReadFailed(identifiers, playlist, error ? *error : fnd::Error(Coordinator::kFetchFailDomain, 306));
    }
}

// ---- Reordering.

void OVLocalLibraryVM::moveSong(int64_t from, int64_t to) {
    const OVLibraryItem list = selectedPlaylist();
    // The cast fails for a null selection as well, so this also covers the case of no selected
    // list.
    if (!std::dynamic_pointer_cast<OVDataStoreMediaCollection>(list)) {
        return;
    }
    // Read, change and save the stored order in one block on the store's queue, where the stored objects live;
    // the songs are then read in the new order.
    auto store = storeCoordinator_;
    // The block holds the store and the view model weakly, so a waiting move keeps neither alive.
    // The view model is locked only after the hop to the main queue, where it belongs.
    store->dispatchQueue()->async([weakStore = std::weak_ptr<Coordinator>(store), weak = weakSelf(), list, from, to] {
        auto coordinator = weakStore.lock();
        if (!coordinator) {
            return;
        }
        // Stays unset on each early return in the callback and so tells the code below that there
        // is nothing to save or reread.
        std::optional<std::vector<std::string>> moved;
        coordinator->fetchCollectionSync(list->identifier(), [&](Coordinator::Object found, std::optional<fnd::Error>) {
            if (!found) {
                return;
            }
            OVDataStoreMediaCollection stored(found);
            std::optional<std::vector<std::string>> order = stored.orderList();
            // from counts in the order before the removal, so it must be below the size. The test
            // has to come before the subscript and the erase.
            if (!order || from < 0 || static_cast<size_t>(from) >= order->size()) {
                return;
            }
            std::string entry = (*order)[static_cast<size_t>(from)];
            order->erase(order->begin() + from);
            // to counts after the removal. With A, B, C and from 0 the erase leaves B, C: to 2 is
            // the end and gives B, C, A, while to 3 is out of range. The stored order is untouched
            // at this point, because the erase worked on the local list.
            if (to < 0 || static_cast<size_t>(to) > order->size()) {
                return;
            }
            order->insert(order->begin() + to, std::move(entry));
            stored.setOrderList(*order);
            moved = std::move(order);
        });
        if (!moved) {
            return;
        }
        // Saved while still on the store's queue. A save error does not stop the reread; it
        // travels along to finishLoad.
        std::optional<fnd::Error> saveError = coordinator->saveContext();
        fnd::DispatchQueue::main()->async([weak, list, order = std::move(*moved), saveError] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->storeCoordinator_->fetchMediaItemsInOrder(
                order, [weak, list, saveError](std::optional<Coordinator::MediaItems> read,
                                               std::optional<fnd::Error> readError) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    std::optional<OVLibraryItems> items;
                    if (read) {
                        items.emplace(read->begin(), read->end());
                    }
                    // The save error goes before the read error, so a move that was not saved is
                    // reported even when the songs could be read.
                    self->finishLoad(std::move(items), list, saveError ? saveError : readError);
                });
        });
    });
}
