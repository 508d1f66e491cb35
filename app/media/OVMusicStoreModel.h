#pragma once

#include <cstdint>
#include <memory>

namespace store {
class ManagedObjectModel;
}

// The music store's model, "Orvo3DMusicQueue": stored tracks ("OVMedia"), playlists, queue lists and the root
// ("OVMediaCollection") and play records ("OVPlayDate"). Identifiers are unique per entity.
class OVMusicStoreModel {
public:
    static constexpr const char* kModelName = "Orvo3DMusicQueue";
    static constexpr int64_t kVersion = 1;

    static constexpr const char* kMediaEntity = "OVMedia";
    static constexpr const char* kCollectionEntity = "OVMediaCollection";
    static constexpr const char* kPlayDateEntity = "OVPlayDate";

    // Attributes and relationships.
    static constexpr const char* kIdentifier = "identifier";
    static constexpr const char* kName = "name";
    static constexpr const char* kAlbumName = "albumName";
    static constexpr const char* kArtistName = "artistName";
    static constexpr const char* kMediaSource = "mediaSource";
    static constexpr const char* kPlayUrl = "playUrl";
    static constexpr const char* kPlayUrlData = "playUrlData";
    static constexpr const char* kCreationDate = "creationDate";
    static constexpr const char* kBelongsTo = "belongs_To";
    static constexpr const char* kPlayedOn = "played_On";
    static constexpr const char* kCollectionType = "collectionType";
    static constexpr const char* kOrderList = "orderList";
    static constexpr const char* kContains = "contains";
    static constexpr const char* kHasCollections = "has_Collections";
    static constexpr const char* kBelongsToCollections = "belongsTo_Collections";
    static constexpr const char* kPlayCount = "playCount";
    static constexpr const char* kPlayDate = "playDate";

    // One model for the process (every coordinator shares it).
    static std::shared_ptr<store::ManagedObjectModel> make();
};
