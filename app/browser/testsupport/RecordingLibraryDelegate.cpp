/*
 * Turns each delegate callback into one line of text, so that a test can compare a whole
 * conversation with a view model as strings. A callback runs its arguments through the describe
 * overloads, joins them in parameter order and hands the line to record, which appends it;
 * callsNamed and called then search the list. The three confirm callbacks also return an answer
 * field that the test must set before the view model asks. No callback acts on the model or calls
 * back into it.
 */
#include "app/browser/testsupport/RecordingLibraryDelegate.h"

namespace browser::test {

// The null test comes before identifier() is reached, so callbacks can be given an empty item and
// still leave a readable line.
std::string RecordingLibraryDelegate::describe(const OVLibraryItem& item) {
    return item ? item->identifier() : std::string("-");
}

// Each element goes through the single-item overload, so a null inside the list keeps its place:
// items a, null, b give "[a,-,b]". An empty list gives "[]", which stays distinct from the "-" of
// a null item.
std::string RecordingLibraryDelegate::describe(const OVLibraryItems& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes in front of every element but the first, where i is 0, so no trailing
        // comma has to be removed.
        text += (i ? "," : "") + describe(items[i]);
    }
    return text + "]";
}

// Carries just the domain and the code, so an expected line doesn't depend on any message text.
// Domain "lib" with code 7 gives "lib 7".
std::string RecordingLibraryDelegate::describe(const fnd::Error& error) {
    return error.domain() + " " + std::to_string(error.code());
}

// Returns copies in call order, which stay valid after clear(). The prefix is matched against the
// whole line, not just the name: "songsRe" finds both songsRemoved and songsReadFailed, while
// "songsRemoved(" pins one callback. An empty prefix returns every line.
std::vector<std::string> RecordingLibraryDelegate::callsNamed(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : calls_) {
        // Starting rfind at position 0 allows a match only at the very start, so a name that
        // occurs later in the line, inside an argument, doesn't count.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// Needs the full line, arguments and closing bracket included, exactly as record stored it. It
// tells nothing of how often or in what order; use calls() or callsNamed for that.
bool RecordingLibraryDelegate::called(const std::string& line) const {
    for (const std::string& recorded : calls_) {
        if (recorded == line) {
            return true;
        }
    }
    return false;
}

// Forgets what was observed but leaves the three answer fields as they are, so a test can clear
// between steps without setting them again.
void RecordingLibraryDelegate::clear() {
    calls_.clear();
    lastLoadedItems.clear();
}

void RecordingLibraryDelegate::showChildren(const OVLibraryItem& item) {
    record("showChildren(" + describe(item) + ")");
}
void RecordingLibraryDelegate::didBeginLoading(const OVLibraryItem& item) {
    record("didBeginLoading(" + describe(item) + ")");
}
void RecordingLibraryDelegate::didEndLoading(const OVLibraryItem& item) {
    record("didEndLoading(" + describe(item) + ")");
}
void RecordingLibraryDelegate::didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) {
    // Replaces the previous list instead of adding to it, so after two loads only the second can
    // be inspected here, while both lines remain in the log.
    lastLoadedItems = items;
    record("didLoadItems(" + describe(items) + "," + describe(item) + ")");
}
void RecordingLibraryDelegate::reloadItem(const OVLibraryItem& item) {
    record("reloadItem(" + describe(item) + ")");
}
// The error comes first here, as in the signature; in the editing callbacks below it comes last.
// Expected lines must follow the same order.
void RecordingLibraryDelegate::didFailLoading(const fnd::Error& error, const OVLibraryItem& item) {
    record("didFailLoading(" + describe(error) + "," + describe(item) + ")");
}
void RecordingLibraryDelegate::hideError(const OVLibraryItem& item) {
    record("hideError(" + describe(item) + ")");
}
void RecordingLibraryDelegate::showEmptyPlaceholder(const OVLibraryItem& item) {
    record("showEmptyPlaceholder(" + describe(item) + ")");
}
void RecordingLibraryDelegate::hideEmptyPlaceholder(const OVLibraryItem& item) {
    record("hideEmptyPlaceholder(" + describe(item) + ")");
}
void RecordingLibraryDelegate::clearColumn(const OVLibraryItem& item) {
    record("clearColumn(" + describe(item) + ")");
}
void RecordingLibraryDelegate::setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) {
    // The leading std::string makes the first + a string concatenation, since two character
    // pointers can't be added. The flag is written as a digit: hiding the header for item a gives
    // "setColumnHeaderHidden(1,a)".
    record(std::string("setColumnHeaderHidden(") + (hidden ? "1" : "0") + "," + describe(item) + ")");
}

void RecordingLibraryDelegate::willDeletePlaylists(const OVLibraryItems& playlists) {
    record("willDeletePlaylists(" + describe(playlists) + ")");
}
void RecordingLibraryDelegate::didFinishDeletingPlaylists(const OVLibraryItems& playlists) {
    record("didFinishDeletingPlaylists(" + describe(playlists) + ")");
}
// The question is logged before the preset answer is returned, so it shows up in the log whatever
// the answer is. The same value is given on every call until the test changes it.
int64_t RecordingLibraryDelegate::confirmPlaylistDeletion(const OVLibraryItems& playlists) {
    record("confirmPlaylistDeletion(" + describe(playlists) + ")");
    return playlistDeletionAnswer;
}
void RecordingLibraryDelegate::playlistDeletionFailed(const OVLibraryItems& playlists, const fnd::Error& error) {
    record("playlistDeletionFailed(" + describe(playlists) + "," + describe(error) + ")");
}
void RecordingLibraryDelegate::playlistsDeleted(const OVLibraryItems& playlists) {
    record("playlistsDeleted(" + describe(playlists) + ")");
}
void RecordingLibraryDelegate::willRenamePlaylist(const OVLibraryItem& playlist) {
    record("willRenamePlaylist(" + describe(playlist) + ")");
}
void RecordingLibraryDelegate::didFinishRenaming(const OVLibraryItem& playlist) {
    record("didFinishRenaming(" + describe(playlist) + ")");
}
void RecordingLibraryDelegate::renameFailed(const OVLibraryItem& playlist, const fnd::Error& error) {
    record("renameFailed(" + describe(playlist) + "," + describe(error) + ")");
}
void RecordingLibraryDelegate::playlistRenamed(const OVLibraryItem& playlist) {
    record("playlistRenamed(" + describe(playlist) + ")");
}
void RecordingLibraryDelegate::willAddSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("willAddSongs(" + describe(songs) + "," + describe(playlist) + ")");
}
void RecordingLibraryDelegate::didFinishAddingSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("didFinishAddingSongs(" + describe(songs) + "," + describe(playlist) + ")");
}
void RecordingLibraryDelegate::addingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                                                 const fnd::Error& error) {
    record("addingSongsFailed(" + describe(songs) + "," + describe(playlist) + "," + describe(error) + ")");
}
void RecordingLibraryDelegate::songsAdded(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("songsAdded(" + describe(songs) + "," + describe(playlist) + ")");
}
void RecordingLibraryDelegate::songsReadFailed(const std::vector<std::string>& identifiers,
                                               const OVLibraryItem& playlist, const fnd::Error& error) {
    // The songs arrive here as plain identifiers, not items, so the list is built by hand in the
    // format describe uses. The closing bracket is added in the record call: s1 and s2 for
    // playlist p with error "lib 7" give "songsReadFailed([s1,s2],p,lib 7)".
    std::string ids = "[";
    for (size_t i = 0; i < identifiers.size(); ++i) {
        ids += (i ? "," : "") + identifiers[i];
    }
    record("songsReadFailed(" + ids + "]," + describe(playlist) + "," + describe(error) + ")");
}
void RecordingLibraryDelegate::willRemoveSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("willRemoveSongs(" + describe(songs) + "," + describe(playlist) + ")");
}
void RecordingLibraryDelegate::didFinishRemovingSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("didFinishRemovingSongs(" + describe(songs) + "," + describe(playlist) + ")");
}
int64_t RecordingLibraryDelegate::confirmSongDeletion(const OVLibraryItems& songs) {
    record("confirmSongDeletion(" + describe(songs) + ")");
    return songDeletionAnswer;
}
// The playlist comes as a name, not an item, and is written as it stands without quotes or
// escaping: name "Mix" with song s1 gives "confirmSongRemoval(Mix,[s1])".
int64_t RecordingLibraryDelegate::confirmSongRemoval(const std::string& playlistName, const OVLibraryItems& songs) {
    record("confirmSongRemoval(" + playlistName + "," + describe(songs) + ")");
    return songRemovalAnswer;
}
void RecordingLibraryDelegate::removingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                                                   const fnd::Error& error) {
    record("removingSongsFailed(" + describe(songs) + "," + describe(playlist) + "," + describe(error) + ")");
}
void RecordingLibraryDelegate::songsRemoved(const OVLibraryItems& songs, const OVLibraryItem& playlist) {
    record("songsRemoved(" + describe(songs) + "," + describe(playlist) + ")");
}

} // namespace browser::test
