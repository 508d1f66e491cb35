/*
 * Writes a small, known music library straight into a coordinator's private context, as objects,
 * relationships and archived order lists. write creates the songs first, then the collections,
 * then links the two, and saves once at the end. The other entry points extend a store in the same
 * way, and addPlaylist and link look up existing objects with fetchOne. Membership (relationships)
 * and order (the archived list) are stored separately and nothing here keeps them in step, so a
 * test can make them disagree.
 */
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/settings/OVConstants.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <map>
#include <utility>

namespace media::test {
namespace {

using Object = std::shared_ptr<store::ManagedObject>;
using Coordinator = OVMusicLocalStoreCoordinator;

// An order list entry that names a source beside the identifier, as the queues below store them;
// playlists store bare identifiers.
struct Record {
    const char* mediaId;
    int mediaSource;
};

// A failed archive becomes a null value, which insertCollection treats as "no order list" and
// leaves unset.
fnd::Value archived(const fnd::Value& list) {
    std::optional<fnd::Data> data = OVConstants::archiveObject(list);
    return data ? fnd::Value(std::move(*data)) : fnd::Value();
}

// An empty vector still archives an empty array. That differs from passing a null value: the first
// stores a list with no entries, the second stores no list.
fnd::Value identifierArchive(const std::vector<std::string>& identifiers) {
    fnd::Array list;
    for (const std::string& identifier : identifiers) {
        list.emplace_back(identifier);
    }
    return archived(fnd::Value(std::move(list)));
}

fnd::Value recordArchive(const std::vector<Record>& records) {
    fnd::Array list;
    for (const Record& record : records) {
        // Each entry is a dictionary, so {kBlue, 0} is stored with kBlue under "MediaId" and 0
        // under "MediaSource".
        list.push_back(
            fnd::Value{{"MediaId", fnd::Value(record.mediaId)}, {"MediaSource", fnd::Value(record.mediaSource)}});
    }
    return archived(fnd::Value(std::move(list)));
}

Object insertSong(store::ManagedObjectContext& context, const std::string& identifier, const std::string& name,
                  const char* artist, const char* album, int addedDay) {
    Object media = context.insertNewObject("OVMedia");
    media->setValue("identifier", fnd::Value(identifier));
    media->setValue("name", fnd::Value(name));
    // A null artist or album leaves the attribute unset instead of storing an empty string.
    if (artist) {
        media->setValue("artistName", fnd::Value(artist));
    }
    if (album) {
        media->setValue("albumName", fnd::Value(album));
    }
    media->setValue("mediaSource", fnd::Value(0));
    media->setValue("playUrl", fnd::Value("file:///nonexistent/orvo-fixture/" + identifier + ".mp3"));
    media->setValue("creationDate", fnd::Value(MediaStoreFixtureLibrary::day(addedDay)));
    return media;
}

Object insertCollection(store::ManagedObjectContext& context, const std::string& identifier, const std::string& name,
                        fnd::Value orderList, int createdDay) {
    Object collection = context.insertNewObject("OVMediaCollection");
    collection->setValue("identifier", fnd::Value(identifier));
    collection->setValue("name", fnd::Value(name));
    collection->setValue("collectionType", fnd::Value(0));
    // Tested before the value is moved from; a null list leaves the attribute untouched.
    if (!orderList.isNull()) {
        collection->setValue("orderList", std::move(orderList));
    }
    collection->setValue("creationDate", fnd::Value(MediaStoreFixtureLibrary::day(createdDay)));
    return collection;
}

// Returns null when the request can't be built, when it fails and when nothing matches. Among
// duplicates it takes the last, as MediaStoreContents does when it reads an object.
Object fetchOne(store::ManagedObjectContext& context, const char* entity, const std::string& identifier) {
    auto request = context.fetchRequest(entity);
    if (!request || !request->setPredicate("identifier == %@", {fnd::Value(identifier)})) {
        return nullptr;
    }
    auto objects = context.execute(*request);
    return objects && !objects->empty() ? objects->back() : nullptr;
}

// Sets both ends of the membership explicitly, from song to collection and back. The collection's
// order list isn't changed.
void linkBothWays(const Object& media, const Object& collection) {
    media->addObject("belongs_To", collection);
    collection->addObject("contains", media);
}

void linkUnderRoot(const Object& root, const Object& playlist) {
    root->addObject("has_Collections", playlist);
    playlist->addObject("belongsTo_Collections", root);
}

} // namespace

const std::array<MediaStoreFixtureLibrary::Song, 5>& MediaStoreFixtureLibrary::songs() {
    // The titles include %, _ and an apostrophe. The first two are wildcards in an SQL LIKE
    // pattern and the third ends an SQL string, so a search that fails to escape them gives wrong
    // matches or an error. Two songs share artist and album, one has no album and one has neither.
    static const std::array<Song, 5> kSongs = {{
        {kBlue, "Blue in Green", "Miles Quintet", "Kind Of Blue", 3, 1, 40},
        {kWhat, "So What", "Miles Quintet", "Kind Of Blue", 5, 5, 30},
        {kPercent, "100% Natural", "The Percents", nullptr, 1, 3, 20},
        {kUnderscore, "Track_Two", nullptr, nullptr, 4, 0, 0},
        {kQuote, "Don't Stop", "Quote Band", "Apostrophes", 2, 0, 0},
    }};
    return kSongs;
}

std::optional<fnd::Error> MediaStoreFixtureLibrary::write(OVMusicLocalStoreCoordinator& coordinator) {
    std::shared_ptr<store::ManagedObjectContext> context = coordinator.privateObjectContext();
    context->performBlockAndWait([&] {
        std::map<std::string, Object> media;
        for (const Song& song : songs()) {
            Object object = insertSong(*context, song.identifier, song.name, song.artist, song.album, song.addedDay);
            // Only played songs get a play record, so the two with a count of 0 have no played_On
            // link at all, rather than a record that says 0. The record carries the song's own
            // identifier.
            if (song.playCount > 0) {
                Object played = context->insertNewObject("OVPlayDate");
                played->setValue("identifier", fnd::Value(song.identifier));
                played->setValue("playCount", fnd::Value(song.playCount));
                played->setValue("playDate", fnd::Value(day(song.playedDay)));
                object->setObject("played_On", played);
            }
            media[song.identifier] = object;
        }

        // The root's order list names just the two playlists; the three queues are neither listed
        // in it nor linked under it.
        Object root =
            insertCollection(*context, Coordinator::kRootPlaylist, "Root", identifierArchive({kJazz, kRoad}), 0);
        Object jazz = insertCollection(*context, kJazz, kJazzName, identifierArchive({kWhat, kPercent, kBlue}), 6);
        Object road = insertCollection(*context, kRoad, kRoadName, identifierArchive({}), 7);
        // The radio entry exists in the order list alone: no object is inserted or linked for it,
        // so this queue has two entries in its order but one related song.
        Object upNext = insertCollection(*context, Coordinator::kUpNextQueue, Coordinator::kUpNextQueue,
                                         recordArchive({{kQuote, 0}, {kRadioStation, 3}}), 1);
        insertCollection(*context, Coordinator::kUserUpNextQueue, Coordinator::kUserUpNextQueue, recordArchive({}), 1);
        Object previous = insertCollection(*context, Coordinator::kPreviousItemsQueue, Coordinator::kPreviousItemsQueue,
                                           recordArchive({{kBlue, 0}}), 1);

        linkUnderRoot(root, jazz);
        linkUnderRoot(root, road);
        // Linked as blue, what, percent, while the order list of this playlist says what, percent,
        // blue. A reader that follows the links instead of the stored order therefore gives a
        // different result.
        for (const char* member : {kBlue, kWhat, kPercent}) {
            // The identifier must be one from songs(): operator[] on the map would otherwise
            // create a null object and hand it to linkBothWays.
            linkBothWays(media[member], jazz);
        }
        // This playlist has two linked songs but an empty order list, the case of members that the
        // order doesn't mention.
        for (const char* member : {kUnderscore, kQuote}) {
            linkBothWays(media[member], road);
        }
        linkBothWays(media[kQuote], upNext);
        linkBothWays(media[kBlue], previous);
    });
    return coordinator.saveContext();
}

std::optional<fnd::Error>
MediaStoreFixtureLibrary::addPlaylist(OVMusicLocalStoreCoordinator& coordinator, const std::string& identifier,
                                      const std::string& name, const std::vector<std::string>& members,
                                      const std::optional<std::vector<std::string>>& orderList) {
    std::shared_ptr<store::ManagedObjectContext> context = coordinator.privateObjectContext();
    context->performBlockAndWait([&] {
        // Without an order list the attribute stays unset. Day 8 follows the 6 and 7 that write
        // gives its two playlists; all playlists added here share it.
        Object playlist =
            insertCollection(*context, identifier, name, orderList ? identifierArchive(*orderList) : fnd::Value(), 8);
        // In a store without a root the playlist is still created and filled, but hangs under
        // nothing.
        if (Object root = fetchOne(*context, "OVMediaCollection", Coordinator::kRootPlaylist)) {
            std::vector<std::string> order;
            // The stored list is unarchived, extended and archived again, so after write it grows
            // from {kJazz, kRoad} to those two plus the new identifier. If it can't be read as an
            // array, the new list holds the new identifier alone.
            if (std::optional<fnd::Value> stored = OVConstants::unarchiveObject(
                    root->value("orderList").asData() ? *root->value("orderList").asData() : fnd::Data())) {
                if (const fnd::Array* list = stored->asArray()) {
                    for (const fnd::Value& entry : *list) {
                        order.push_back(entry.stringValue());
                    }
                }
            }
            order.push_back(identifier);
            root->setValue("orderList", identifierArchive(order));
            linkUnderRoot(root, playlist);
        }
        for (const std::string& member : members) {
            // Members without a stored song are skipped silently, so the playlist may end up with
            // fewer links than names were given.
            if (Object media = fetchOne(*context, "OVMedia", member)) {
                linkBothWays(media, playlist);
            }
        }
    });
    return coordinator.saveContext();
}

std::optional<fnd::Error> MediaStoreFixtureLibrary::addSong(OVMusicLocalStoreCoordinator& coordinator,
                                                            const std::string& identifier, const std::string& name,
                                                            int addedDay) {
    std::shared_ptr<store::ManagedObjectContext> context = coordinator.privateObjectContext();
    // The song gets no artist, album, play record or collection; use link to put it into one.
    context->performBlockAndWait([&] { insertSong(*context, identifier, name, nullptr, nullptr, addedDay); });
    return coordinator.saveContext();
}

std::optional<fnd::Error> MediaStoreFixtureLibrary::link(OVMusicLocalStoreCoordinator& coordinator,
                                                         const std::string& media, const std::string& collection) {
    std::shared_ptr<store::ManagedObjectContext> context = coordinator.privateObjectContext();
    context->performBlockAndWait([&] {
        Object song = fetchOne(*context, "OVMedia", media);
        Object list = fetchOne(*context, "OVMediaCollection", collection);
        // When either object is missing nothing is linked, yet the save still runs and its result
        // is returned, so a mistyped identifier isn't reported as an error.
        if (song && list) {
            linkBothWays(song, list);
        }
    });
    return coordinator.saveContext();
}

} // namespace media::test
