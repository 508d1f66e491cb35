/*
 * Declares a delegate that stands in for the browser user interface in tests: callbacks go in
 * through the overrides, and the test reads them back as text. All overrides share one log, so the
 * order between loading and editing callbacks is kept as well. Set the answer fields before
 * starting an operation that asks for confirmation, and call clear() when a later step should be
 * checked on its own.
 */
#pragma once

#include "app/browser/OVLocalLibraryVMDelegate.h"

#include "platform/foundation/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace browser::test {

// A browser as the library view models see it: every call recorded as one line, "name(arguments)", items by
// identifier ("-" for none, a list as "[a,b]"), errors as "domain code". The confirmations answer what the test
// sets. The lists of the last didLoadItems are kept for identity checks.
class RecordingLibraryDelegate : public OVLocalLibraryVMDelegate {
public:
    // The overloads are public and static, so a test can build an expected line from its own items
    // and errors in the same format the callbacks use.
    static std::string describe(const OVLibraryItem& item);
    static std::string describe(const OVLibraryItems& items);
    static std::string describe(const fnd::Error& error);

    // The recorded lines, and those whose name starts with `prefix`.
    const std::vector<std::string>& calls() const { return calls_; }
    std::vector<std::string> callsNamed(const std::string& prefix) const;
    // True only for an exact match with a whole recorded line.
    bool called(const std::string& line) const;
    void clear();

    // Returned unchanged by the matching confirm callback and not interpreted here; the meaning of
    // a value is up to the caller. All three start at 0 and survive clear().
    int64_t playlistDeletionAnswer = 0;
    int64_t songDeletionAnswer = 0;
    int64_t songRemovalAnswer = 0;
    // Holds the items themselves, where the log has only their identifiers, so a test can tell two
    // items with the same identifier apart. Empty until the first load and again after clear().
    OVLibraryItems lastLoadedItems;

    // ---- The base delegate.
    void showChildren(const OVLibraryItem& item) override;
    void didBeginLoading(const OVLibraryItem& item) override;
    void didEndLoading(const OVLibraryItem& item) override;
    // The one callback that keeps its arguments as well as logging them.
    void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) override;
    void reloadItem(const OVLibraryItem& item) override;
    void didFailLoading(const fnd::Error& error, const OVLibraryItem& item) override;
    void hideError(const OVLibraryItem& item) override;
    void showEmptyPlaceholder(const OVLibraryItem& item) override;
    void hideEmptyPlaceholder(const OVLibraryItem& item) override;
    void clearColumn(const OVLibraryItem& item) override;
    void setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) override;

    // ---- The editing delegate.
    void willDeletePlaylists(const OVLibraryItems& playlists) override;
    void didFinishDeletingPlaylists(const OVLibraryItems& playlists) override;
    // Returns playlistDeletionAnswer at once, without waiting for any input.
    int64_t confirmPlaylistDeletion(const OVLibraryItems& playlists) override;
    void playlistDeletionFailed(const OVLibraryItems& playlists, const fnd::Error& error) override;
    void playlistsDeleted(const OVLibraryItems& playlists) override;
    void willRenamePlaylist(const OVLibraryItem& playlist) override;
    void didFinishRenaming(const OVLibraryItem& playlist) override;
    void renameFailed(const OVLibraryItem& playlist, const fnd::Error& error) override;
    void playlistRenamed(const OVLibraryItem& playlist) override;
    void willAddSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    void didFinishAddingSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    void addingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                           const fnd::Error& error) override;
    void songsAdded(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    // Takes identifiers instead of items, unlike the other song callbacks.
    void songsReadFailed(const std::vector<std::string>& identifiers, const OVLibraryItem& playlist,
                         const fnd::Error& error) override;
    void willRemoveSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    void didFinishRemovingSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    int64_t confirmSongDeletion(const OVLibraryItems& songs) override;
    int64_t confirmSongRemoval(const std::string& playlistName, const OVLibraryItems& songs) override;
    void removingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                             const fnd::Error& error) override;
    void songsRemoved(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;

private:
    // The single place where the log grows. The line is taken by value and moved in, so the
    // temporary strings built by the callbacks aren't copied.
    void record(std::string line) { calls_.push_back(std::move(line)); }

    // Oldest call first, with repeated calls kept as separate lines. calls() hands out a reference
    // to this vector, so a caller holding it sees later additions and finds it empty after
    // clear(); copy it to keep a snapshot.
    std::vector<std::string> calls_;
};

} // namespace browser::test
