/*
 * Builds the store's schema in code: three entities, their attributes and the relationships
 * between them. The model is built on the first call to make() and kept in a function-local
 * static, so later calls return the same shared object and concurrent first calls still build it
 * once.
 */
#include "app/media/OVMusicStoreModel.h"

#include "platform/store/ManagedObjectModel.h"

using store::AttributeType;

std::shared_ptr<store::ManagedObjectModel> OVMusicStoreModel::make() {
    static const std::shared_ptr<store::ManagedObjectModel> model = [] {
        auto built = std::make_shared<store::ManagedObjectModel>(kVersion);
        // Lookups by identifier expect one object; the index keeps writers from ever storing a second.
        const store::AttributeOptions identifier{.unique = true};
        // Numbers with these options are required but start at 0, so a newly inserted object has a
        // value before any writer sets one.
        const store::AttributeOptions smallNumber{.optional = false, .defaultValue = 0};
        built->entity(kMediaEntity, kMediaEntity)
            .attribute(kAlbumName, AttributeType::String)
            .attribute(kArtistName, AttributeType::String)
            .attribute(kIdentifier, AttributeType::String, identifier)
            .attribute(kMediaSource, AttributeType::Integer16, smallNumber)
            .attribute(kName, AttributeType::String)
            .attribute(kPlayUrl, AttributeType::String)
            .attribute(kPlayUrlData, AttributeType::Binary)
            .attribute(kCreationDate, AttributeType::Date)
            .toMany(kBelongsTo, kCollectionEntity, kContains)
            .toOne(kPlayedOn, kPlayDateEntity);
        // Relationships are declared from both ends, and the two declarations must name each other
        // as inverse: `contains` here mirrors `belongs_To` on tracks. The last two relationships
        // link this entity to itself, as parent and child collections.
        built->entity(kCollectionEntity, kCollectionEntity)
            .attribute(kCollectionType, AttributeType::Integer16, smallNumber)
            .attribute(kIdentifier, AttributeType::String, identifier)
            .attribute(kName, AttributeType::String)
            .attribute(kOrderList, AttributeType::Binary)
            .attribute(kCreationDate, AttributeType::Date)
            .toMany(kContains, kMediaEntity, kBelongsTo)
            .toMany(kHasCollections, kCollectionEntity, kBelongsToCollections)
            .toMany(kBelongsToCollections, kCollectionEntity, kHasCollections);
        built->entity(kPlayDateEntity, kPlayDateEntity)
            .attribute(kIdentifier, AttributeType::String, identifier)
            .attribute(kPlayCount, AttributeType::Integer16, smallNumber)
            .attribute(kPlayDate, AttributeType::Date);
        return built;
    }();
    return model;
}
