/*
 * Builds small models in memory and checks what validate makes of them. One test follows a valid
 * model through to its resolved pointers and lists; the other runs a table of builders, each of
 * which breaks a rule, and expects the same error code and a model left unvalidated.
 */
#include "platform/store/ManagedObjectModel.h"

#include "platform/store/StoreError.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace store {
namespace {

TEST(ManagedObjectModelTest, ResolvesInversePairsAndSlots) {
    ManagedObjectModel model(2);
    // OVMedia leads to two entities declared only after it, so this also checks that destinations
    // are looked up once the model is complete.
    model.entity("OVMedia")
        .attribute("name", AttributeType::String)
        .toMany("belongs_To", "OVMediaCollection", "contains")
        .toOne("played_On", "OVPlayDate");
    model.entity("OVMediaCollection").toMany("contains", "OVMedia", "belongs_To");
    model.entity("OVPlayDate");
    ASSERT_TRUE(model.validate().ok());
    const EntityDescription& media = *model.entityNamed("OVMedia");
    const RelationshipDescription& belongsTo = *media.relationshipNamed("belongs_To");
    EXPECT_EQ(belongsTo.destination, model.entityNamed("OVMediaCollection"));
    EXPECT_EQ(belongsTo.inverse, model.entityNamed("OVMediaCollection")->relationshipNamed("contains"));
    // played_On is declared after belongs_To yet comes first here, because to-one and to-many
    // relationships are kept in separate lists.
    EXPECT_EQ(media.toOneRelationships().at(0)->name, "played_On");
    EXPECT_EQ(media.managedObjectClassName(), "OVMedia");
    EXPECT_EQ(model.version(), 2);
}

TEST(ManagedObjectModelTest, InvalidModelsAreRefusedWithAReason) {
    const std::vector<std::pair<const char*, std::function<void(ManagedObjectModel&)>>> cases{
        {"a reserved entity name", [](auto& m) { m.entity("Z_METADATA"); }},
        {"an entity name that is no identifier", [](auto& m) { m.entity("Play Date"); }},
        {"entity names differing in case only",
         [](auto& m) {
             // Either alone would be valid; the second fails because it lower-cases to the first.
             m.entity("Song");
             m.entity("song");
         }},
        {"two properties of one name",
         [](auto& m) { m.entity("Song").attribute("name", AttributeType::String).toOne("Name", "Song"); }},
        {"the primary key's name", [](auto& m) { m.entity("Song").attribute("z_pk", AttributeType::Integer64); }},
        {"a transformable without transformer",
         [](auto& m) { m.entity("Song").attribute("x", AttributeType::Transformable); }},
        {"a default of the wrong type",
         [](auto& m) { m.entity("Song").attribute("count", AttributeType::Integer16, {.defaultValue = "many"}); }},
        {"a default out of range",
         [](auto& m) { m.entity("Song").attribute("count", AttributeType::Integer16, {.defaultValue = 70000}); }},
        {"an unknown destination", [](auto& m) { m.entity("Song").toOne("album", "Album"); }},
        {"an inverse that is missing", [](auto& m) { m.entity("Song").toMany("lists", "Song", "songs"); }},
        {"inverses that do not name each other",
         [](auto& m) {
             // lists names songs as its inverse, but songs names none; the relationship other,
             // which does name lists, cannot make up for that.
             m.entity("Song").toMany("lists", "List", "songs");
             m.entity("List").toMany("songs", "Song").toMany("other", "Song", "lists");
         }},
        {"a relationship that is its own inverse",
         [](auto& m) { m.entity("Song").toMany("similar", "Song", "similar"); }},
    };
    for (const auto& [what, build] : cases) {
        SCOPED_TRACE(what);
        // A fresh model keeps one case's entities out of the next.
        ManagedObjectModel model;
        build(model);
        auto status = model.validate();
        // Stops the test here if validation passed, since there would be no error to read below.
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::ModelInvalid));
        EXPECT_FALSE(model.isValidated());
    }
}

} // namespace
} // namespace store
