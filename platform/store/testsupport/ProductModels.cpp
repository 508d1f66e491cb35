/*
 * Builds two object models in memory, entity by entity, and registers the codec that one of them
 * relies on. settings() gives its transformable attributes a transformer by name alone; the object
 * behind that name arrives through registerDictionaryTransformer(), so a test that stores such
 * values has to call it first. media() has no transformable attribute and works without it. Each
 * builder call makes a new model, so two callers share no model object.
 */
#include "platform/store/testsupport/ProductModels.h"

#include "platform/foundation/PropertyList.h"
#include "platform/store/ValueTransformer.h"

namespace store::test {

std::shared_ptr<ManagedObjectModel> ProductModels::settings() {
    auto model = std::make_shared<ManagedObjectModel>(1);
    // Shared by the five transformable attributes below, so they all go through the same codec.
    const AttributeOptions dictionary{.valueTransformerName = kDictionaryTransformer};
    // The two ends of a relationship name each other: "settings" here gives "profile" as its
    // inverse and OVSettings does the reverse, so a rename has to touch both. The cascade rule
    // makes deleting a profile delete its settings too.
    model->entity("OVProfile", "OVCoreDataProfiles")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("name", AttributeType::String)
        .attribute("version", AttributeType::String)
        .toMany("settings", "OVSettings", "profile", DeleteRule::Cascade);
    model->entity("OVSettings", "OVCoreDataSettings")
        .attribute("identifier", AttributeType::String)
        .attribute("valuesDict", AttributeType::Transformable, dictionary)
        .attribute("state", AttributeType::Boolean, {.optional = false, .defaultValue = false})
        .attribute("versionControlInfo", AttributeType::Transformable, dictionary)
        .attribute("exclusiveEffects", AttributeType::Transformable, dictionary)
        .toOne("profile", "OVProfile", "settings");
    model->entity("OVPresets", "OVCoreDataPresets")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("name", AttributeType::String)
        .attribute("type", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("isfavorite", AttributeType::Boolean, {.optional = false, .defaultValue = false})
        .attribute("version", AttributeType::String)
        .attribute("gainList", AttributeType::Transformable, dictionary)
        .attribute("history", AttributeType::Transformable, dictionary);
    return model;
}

std::shared_ptr<ManagedObjectModel> ProductModels::media() {
    auto model = std::make_shared<ManagedObjectModel>(1);
    model->entity("OVMedia")
        .attribute("albumName", AttributeType::String)
        .attribute("artistName", AttributeType::String)
        .attribute("identifier", AttributeType::String, {.unique = true})
        .attribute("mediaSource", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("name", AttributeType::String)
        .attribute("playUrl", AttributeType::String)
        .attribute("playUrlData", AttributeType::Binary)
        .attribute("creationDate", AttributeType::Date)
        .toMany("belongs_To", "OVMediaCollection", "contains")
        .toOne("played_On", "OVPlayDate");
    // The last two relationships join the entity to itself, each the inverse of the other, so a
    // collection can hold collections and sit in several at once.
    model->entity("OVMediaCollection")
        .attribute("collectionType", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("identifier", AttributeType::String, {.unique = true})
        .attribute("name", AttributeType::String)
        .attribute("orderList", AttributeType::Binary)
        .attribute("creationDate", AttributeType::Date)
        .toMany("contains", "OVMedia", "belongs_To")
        .toMany("has_Collections", "OVMediaCollection", "belongsTo_Collections")
        .toMany("belongsTo_Collections", "OVMediaCollection", "has_Collections");
    // OVMedia points here through "played_On", but this entity declares no relationship back.
    model->entity("OVPlayDate")
        .attribute("identifier", AttributeType::String, {.unique = true})
        .attribute("playCount", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("playDate", AttributeType::Date);
    return model;
}

void ProductModels::registerDictionaryTransformer() {
    // A value that cannot be encoded becomes nullopt, so the attribute is stored without data and
    // the encoder's error is dropped.
    auto transformer = std::make_shared<ValueTransformer>(
        [](const fnd::Value& value) -> std::optional<fnd::Data> {
            auto data = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Binary);
            return data ? std::optional<fnd::Data>(std::move(*data)) : std::nullopt;
        },
        [](const fnd::Data& data) {
            // Data that does not decode comes back as a default-constructed Value, not as an
            // error.
            auto value = fnd::PropertyList::decode(data);
            return value ? *value : fnd::Value();
        });
    ValueTransformer::setValueTransformer(std::move(transformer), kDictionaryTransformer);
}

} // namespace store::test
