/*
 * Runs fetches against real stores in a temporary folder and compares the identifiers found, in
 * order, with the expected ones. StoreFetchTest opens the store and turns a FetchCase into a
 * request; its subclasses fill the store in SetUp, one with media and playlists, one with presets
 * and profiles, one with a long chain of linked objects. Most tests are tables of cases handed to
 * expectAll, so expected lists depend on the order in which SetUp inserts objects. Changing a
 * seeded name, date or insertion order therefore affects many cases at once.
 */
#include "platform/store/FetchRequest.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PredicateParser.h"
#include "platform/store/StoreError.h"
#include "platform/store/testsupport/ProductModels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace store {
namespace {

using test::ProductModels;
using Strings = std::vector<std::string>;

// One seeded song bears this text as its identifier, so the ordinary fetches carry it through as
// well.
constexpr const char* kInjection = "x' OR 1=1; DROP TABLE z; --";

// One fetch and its answer. Without a format no predicate is set; without sorts the results come
// in insertion order. The expected identifiers are compared as a list, so their order counts even
// where the case is about matching only.
struct FetchCase {
    const char* what;
    const char* entity;
    std::optional<std::string> format;
    std::vector<fnd::Value> arguments;
    std::vector<SortDescriptor> sorts;
    Strings expected;
};

// Runs fetches on a store seeded as the product would fill it, and names the results by identifier.
class StoreFetchTest : public testing::Test {
protected:
    void open(std::shared_ptr<ManagedObjectModel> model, const std::string& file) {
        coordinator_ = std::make_shared<PersistentStoreCoordinator>(std::move(model));
        ASSERT_TRUE(coordinator_->addPersistentStore(folder_.file(file)).ok());
        context_ = ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::MainQueue, coordinator_);
    }

    // Sets only the two attributes that the seeded entities share. Nothing is saved here: a SetUp
    // saves once, after all its objects and links are made.
    std::shared_ptr<ManagedObject> insert(const char* entity, const std::string& identifier, const std::string& name) {
        auto object = context_->insertNewObject(entity);
        object->setValue("identifier", fnd::Value(identifier));
        object->setValue("name", fnd::Value(name));
        return object;
    }

    FetchRequest request(const FetchCase& c) {
        auto request = context_->fetchRequest(c.entity);
        EXPECT_TRUE(request.ok());
        if (c.format) {
            auto status = request->setPredicate(*c.format, c.arguments);
            EXPECT_TRUE(status.ok()) << status.error().localizedDescription();
        }
        EXPECT_TRUE(request->setSortDescriptors(c.sorts).ok());
        return std::move(*request);
    }

    // ASSERT macros need a function that returns void, so a failed fetch is reported with EXPECT
    // and then treated as an empty list instead of being dereferenced.
    Strings identifiers(const FetchRequest& request) {
        auto objects = context_->execute(request);
        EXPECT_TRUE(objects.ok()) << objects.error().localizedDescription();
        Strings names;
        for (const auto& object : objects ? *objects : ManagedObjectContext::ObjectList()) {
            names.push_back(object->value("identifier").stringValue());
        }
        return names;
    }

    void expectAll(const std::vector<FetchCase>& cases) {
        for (const auto& c : cases) {
            // Adds the label of the case to any failure, since all cases of a table fail at the
            // same line.
            SCOPED_TRACE(c.what);
            EXPECT_EQ(identifiers(request(c)), c.expected);
        }
    }

    // Members are destroyed in reverse order, so the context and the coordinator are gone before
    // the folder that holds their file.
    fnd::test::TemporaryHome folder_{"orvo-store"};
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ManagedObjectContext> context_;
};

// Seven songs, six collections and three play records. The songs' creation dates follow neither
// their insertion order nor their names, so a fetch that ignored its sort descriptors would give a
// visibly different list.
class MediaFetchTest : public StoreFetchTest {
protected:
    void SetUp() override {
        open(ProductModels::media(), "Orvo3DMusicQueue.storedata");
        const auto song = [&](const char* identifier, const char* name, double added) {
            auto media = insert("OVMedia", identifier, name);
            media->setValue("creationDate", fnd::Date(added));
            return media;
        };
        auto blueInGreen = song("m1", "Blue in Green", 100);
        auto allBlues = song("m2", "All Blues", 300);
        auto soWhat = song("m3", "So What", 200);
        auto strasse = song("m4", "Ünïcödé Straße", 400);
        auto greek = song("m5", "Ελληνικά Τραγούδια", 500);
        song("m6", "Русская Ёлка", 50);
        song(kInjection, "Freddie Freeloader", 600);

        const auto collection = [&](const char* identifier, const char* name, double added) {
            auto list = insert("OVMediaCollection", identifier, name);
            list->setValue("creationDate", fnd::Date(added));
            return list;
        };
        auto root = collection("RootPlaylist", "Root", 10);
        auto upNext = collection("UpNextQueue", "Up Next", 20);
        collection("UserUpNextQueue", "User Up Next", 30);
        collection("PreviousItemsQueue", "Previous Items", 40);
        auto jazz = collection("playlist-1", "Jazz Blues", 60);
        auto mixed = collection("playlist-2", "Mixed", 50);
        // Jazz Blues holds m1, m2 and m3. Together with the links below, Mixed holds m2 and m4, so
        // m2 is the one song in both playlists.
        for (const auto& member : {blueInGreen, allBlues, soWhat}) {
            jazz->addObject("contains", member);
        }
        // Either end of a pair can make the link.
        allBlues->addObject("belongs_To", mixed);
        strasse->addObject("belongs_To", mixed);
        upNext->addObject("contains", greek);
        root->addObject("has_Collections", jazz);
        mixed->addObject("belongsTo_Collections", root);

        // A play record takes over the identifier of its song, which lets fetches on OVPlayDate be
        // checked by song as well.
        const auto play = [&](const std::shared_ptr<ManagedObject>& media, double when, int count) {
            auto record = context_->insertNewObject("OVPlayDate");
            record->setValue("identifier", media->value("identifier"));
            record->setValue("playDate", fnd::Date(when));
            record->setValue("playCount", count);
            media->setObject("played_On", record);
        };
        // The records are made in the order m1, m3, m2, unlike the songs. With play counts of 3, 5
        // and 3, sorting songs by count leaves m1 and m2 tied, and the tie has to follow the order
        // of the songs, not that of the records.
        play(blueInGreen, 1000, 3);
        play(soWhat, 3000, 5);
        play(allBlues, 2000, 3);
        auto status = context_->save();
        ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
    }
};

TEST_F(MediaFetchTest, LibraryFetchesMatchAndSortAsTheStoreReadsThem) {
    const SortDescriptor newestFirst("creationDate", false);
    // Most cases combine a filter with an order. Jazz Blues by name gives m2, m1, m3 (All Blues,
    // Blue in Green, So What), but newest first m2, m3, m1 (300, 200, 100). The IN case lists m3,
    // x and m1 and expects m1, m3: the list's own order has no effect, and an unknown identifier
    // is passed over. The parents case finds the link that was made from the child's end.
    expectAll({
        {"all media, store order", "OVMedia", std::nullopt, {}, {}, {"m1", "m2", "m3", "m4", "m5", "m6", kInjection}},
        {"recently played",
         "OVMedia",
         "played_On.playDate != nil",
         {},
         {{"played_On.playDate", false}},
         {"m3", "m2", "m1"}},
        {"recently played, searched",
         "OVMedia",
         "name contains[c] %@ AND played_On.playDate != nil",
         {fnd::Value("BLUE")},
         {{"played_On.playDate", false}},
         {"m2", "m1"}},
        {"most played, ties in insertion order",
         "OVMedia",
         "played_On.playDate != nil",
         {},
         {{"played_On.playCount", false}},
         {"m3", "m1", "m2"}},
        {"recently added",
         "OVMedia",
         std::nullopt,
         {},
         {newestFirst},
         {kInjection, "m5", "m4", "m2", "m3", "m1", "m6"}},
        {"recently added, searched",
         "OVMedia",
         "name contains[c] %@",
         {fnd::Value("blue")},
         {newestFirst},
         {"m2", "m1"}},
        {"recently added collections",
         "OVMediaCollection",
         std::nullopt,
         {},
         {newestFirst},
         {"playlist-1", "playlist-2", "PreviousItemsQueue", "UserUpNextQueue", "UpNextQueue", "RootPlaylist"}},
        {"playlist by name",
         "OVMedia",
         "ANY belongs_To.identifier == %@",
         {fnd::Value("playlist-1")},
         {{"name", true}},
         {"m2", "m1", "m3"}},
        {"playlist by date added",
         "OVMedia",
         "ANY belongs_To.identifier == %@",
         {fnd::Value("playlist-1")},
         {newestFirst},
         {"m2", "m3", "m1"}},
        {"playlist in store order",
         "OVMedia",
         "ANY belongs_To.identifier == %@",
         {fnd::Value("playlist-2")},
         {},
         {"m2", "m4"}},
        {"unknown playlist", "OVMedia", "ANY belongs_To.identifier == %@", {fnd::Value("Recently added")}, {}, {}},
        {"media by identifiers",
         "OVMedia",
         "identifier IN %@",
         {fnd::Value(fnd::Array{fnd::Value("m3"), fnd::Value("x"), fnd::Value("m1")})},
         {},
         {"m1", "m3"}},
        {"media by identifier", "OVMedia", "identifier == %@", {fnd::Value("m4")}, {}, {"m4"}},
        {"search in a collection",
         "OVMedia",
         "name contains[c] %@ AND ANY belongs_To.identifier == %@",
         {fnd::Value("BLUE"), fnd::Value("playlist-2")},
         {},
         {"m2"}},
        {"play record", "OVPlayDate", "identifier == %@", {fnd::Value("m3")}, {}, {"m3"}},
        {"often played", "OVPlayDate", "playCount >= %d AND playCount > 3", {fnd::Value(4)}, {}, {"m3"}},
        {"rarely played", "OVPlayDate", "playCount <= 3 AND playCount < 4", {}, {}, {"m1", "m2"}},
        {"added before a date",
         "OVMedia",
         "creationDate < %@",
         {fnd::Value(fnd::Date(150))},
         {{"creationDate", true}},
         {"m6", "m1"}},
        {"parents through a to-many pair",
         "OVMediaCollection",
         "ANY has_Collections.identifier == %@",
         {fnd::Value("playlist-2")},
         {},
         {"RootPlaylist"}},
        // "contains" is also an operator, so the key path comes through %K.
        {"collections holding a song",
         "OVMediaCollection",
         "ANY %K BEGINSWITH %@",
         {fnd::Value("contains.name"), fnd::Value("Ελλ")},
         {},
         {"UpNextQueue"}},
    });
}

TEST_F(MediaFetchTest, UserPlaylistsLeaveOutTheFixedCollections) {
    auto request = context_->fetchRequest("OVMediaCollection");
    std::vector<Predicate> parts;
    // The list names the four collections that are not playlists, so only the two playlists may
    // remain of the six.
    for (const char* fixed : {"RootPlaylist", "UserUpNextQueue", "UpNextQueue", "PreviousItemsQueue"}) {
        parts.push_back(*Predicate::parse(request->entity(), "identifier != %@", {fnd::Value(fixed)}));
    }
    // Joins the parsed parts without going through format text. The request then takes the
    // finished predicate, which is accepted because the parts were parsed against the request's
    // own entity.
    auto all = Predicate::andPredicate(parts);
    ASSERT_TRUE(all.ok());
    ASSERT_TRUE(request->setPredicate(*all).ok());
    EXPECT_EQ(identifiers(*request), (Strings{"playlist-1", "playlist-2"}));
}

TEST_F(MediaFetchTest, CaseAndDiacriticOptionsWorkBeyondAscii) {
    // The format doubles as the label of the case, which is enough here because the cases differ
    // in operator and options.
    const auto named = [](const char* format, const char* text, Strings expected) {
        return FetchCase{format, "OVMedia", format, {fnd::Value(text)}, {}, std::move(expected)};
    };
    // With [c], "STRASSE" finds "Straße", so folding has to turn one letter into two and cannot
    // work letter by letter. "елка" finds "Ёлка" only with [cd], since Ё differs from Е by a
    // diacritic and not by case. "GRÉEN" matches "Green" although the accent is in the argument:
    // both sides are folded, not just the stored name. Without options "ünïcödé" finds nothing
    // because the name starts with a capital.
    expectAll({
        named("name contains[c] %@", "STRASSE", {"m4"}),
        named("name contains[c] %@", "ünïcödé straße", {"m4"}),
        named("name contains %@", "ünïcödé", {}),
        named("name contains[cd] %@", "UNICODE", {"m4"}),
        named("name contains[c] %@", "ЁЛКА", {"m6"}),
        named("name contains[cd] %@", "елка", {"m6"}),
        named("name contains[c] %@", "елка", {}),
        named("name contains[cd] %@", "ελληνικα", {"m5"}),
        named("name ==[c] %@", "so what", {"m3"}),
        named("name BEGINSWITH[c] %@", "blue", {"m1"}),
        named("name ENDSWITH[cd] %@", "GRÉEN", {"m1"}),
        named("name ENDSWITH %@", "Blues", {"m2"}),
    });
}

TEST_F(MediaFetchTest, HostileArgumentsAreMatchedLiterally) {
    // Pattern characters of SQL's LIKE are plain text to a search.
    insert("OVMedia", "percent", "100% Jazz");
    // These objects are not saved, so the cases also need the fetch to see changes still pending
    // in its context.
    insert("OVMedia", "underscore", "snake_case Blues");
    insert("OVMedia", "apostrophe", "Rock 'n' Roll");
    // "0% j" has to be found as those very characters within "100% Jazz". "1%z" would match the
    // same name if the percent sign stood for any text, so the empty answer is what shows that it
    // does not. The seeded identifier is found by == and by IN, which bind their values in
    // different ways.
    expectAll({
        {"a percent sign", "OVMedia", "name contains[c] %@", {fnd::Value("%")}, {}, {"percent"}},
        {"an underscore", "OVMedia", "name contains[c] %@", {fnd::Value("_")}, {}, {"underscore"}},
        {"letters around a percent sign", "OVMedia", "name contains[c] %@", {fnd::Value("0% j")}, {}, {"percent"}},
        {"a percent sign as a wildcard would match", "OVMedia", "name contains[cd] %@", {fnd::Value("1%z")}, {}, {}},
        {"an apostrophe", "OVMedia", "name contains[c] %@", {fnd::Value("'N'")}, {}, {"apostrophe"}},
        {"the hostile identifier itself", "OVMedia", "identifier == %@", {fnd::Value(kInjection)}, {}, {kInjection}},
        {"as a name, it matches nothing", "OVMedia", "name == %@", {fnd::Value(kInjection)}, {}, {}},
        {"as a search text", "OVMedia", "name contains[c] %@", {fnd::Value("' OR '1'='1")}, {}, {}},
        {"inside IN",
         "OVMedia",
         "identifier IN %@",
         {fnd::Value(fnd::Array{fnd::Value(kInjection)})},
         {},
         {kInjection}},
    });
    // Keys come from the model only: a hostile key is refused before any SQL is made.
    auto request = context_->fetchRequest("OVMedia");
    // %K puts an argument in the place of a key, so the text is looked up in the model like a
    // written key, and setPredicate fails.
    EXPECT_FALSE(request->setPredicate("%K == 1", {fnd::Value(kInjection)}).ok());
}

TEST_F(MediaFetchTest, InMatchesStringsWithNulAndOtherBytesLiterally) {
    // The plain "a" is what a string cut at its NUL would turn into, and "b" is asked for together
    // with one of the longer strings below.
    for (const char* identifier : {"a", "b"}) {
        insert("OVMedia", identifier, "plain");
    }
    // The length is passed because a string built from a bare literal would end at the first NUL.
    const std::string withNul("a\0b", 3);
    // The quote and bracket after the NUL would close a JSON string and its array if they were
    // written there unchanged.
    const std::string withNulAndQuote("a\0\"]", 4);
    insert("OVMedia", withNul, "nul");
    insert("OVMedia", withNulAndQuote, "nul and quote");
    // Wraps the values twice: the outer vector is the argument list and holds a single argument,
    // the array for IN.
    const auto in = [](std::vector<fnd::Value> values) {
        return std::vector<fnd::Value>{fnd::Value(fnd::Array(std::move(values)))};
    };
    // The second case asks for the four-byte string and "b". An "a" in the answer would mean that
    // the value was cut at its NUL. For NOT IN, the name filter narrows the candidates to the two
    // NUL strings, so the answer has to be exactly the one not listed. The last case needs folding
    // to go on past the NUL, where the B stands.
    expectAll({
        {"the string with a NUL only", "OVMedia", "identifier IN %@", in({fnd::Value(withNul)}), {}, {withNul}},
        {"cut at the NUL it would match the plain one",
         "OVMedia",
         "identifier IN %@",
         in({fnd::Value(withNulAndQuote), fnd::Value("b")}),
         {},
         {"b", withNulAndQuote}},
        {"the plain string matches itself only", "OVMedia", "identifier IN %@", in({fnd::Value("a")}), {}, {"a"}},
        {"NOT IN keeps the NUL strings apart",
         "OVMedia",
         "NOT identifier IN %@ AND name BEGINSWITH 'nul'",
         in({fnd::Value(withNul)}),
         {},
         {withNulAndQuote}},
        {"under [c] too", "OVMedia", "identifier IN[c] %@", in({fnd::Value(std::string("A\0B", 3))}), {}, {withNul}},
    });
}

TEST_F(MediaFetchTest, PredicatesNestedToTheLimitStillFetch) {
    const size_t limit = PredicateParser::kMaxNesting;
    // The costliest shapes once compiled to SQL are compounds in compounds around a to-many comparison.
    const auto nested = [&](const char* before, const char* after, size_t levels,
                            std::string format = "identifier == 'm1'") {
        for (size_t i = 0; i < levels; ++i) {
            format = before + format + after;
        }
        return format;
    };
    // The NOT chain gives m1 only for an even number of levels; an odd one would give every other
    // song. The same holds for NOT of OR: one level excludes m1 and m2, a second brings m1 back.
    // That case uses half the limit because each of its levels adds a NOT and a pair of
    // parentheses. In the ANY case AND binds tighter than OR, so every level puts an OR inside an
    // AND, which needs parentheses in the SQL too. It also relies on mediaSource reading 0 where
    // it was never set.
    expectAll({
        {"NOT", "OVMedia", nested("NOT ", "", limit), {}, {}, {"m1"}},
        {"parentheses", "OVMedia", nested("(", ")", limit), {}, {}, {"m1"}},
        {"OR in OR", "OVMedia", nested("(identifier == 'm2' OR ", ")", limit), {}, {}, {"m1", "m2"}},
        {"AND in OR around ANY",
         "OVMedia",
         nested("(identifier == 'm2' OR mediaSource == 0 AND ", ")", limit,
                "ANY belongs_To.identifier == 'playlist-2'"),
         {},
         {},
         {"m2", "m4"}},
        {"NOT of OR", "OVMedia", nested("!(identifier == 'm2' OR ", ")", limit / 2), {}, {}, {"m1"}},
    });
    // Counting wraps the query in one more SELECT, so the deepest predicate has to fit there as
    // well. The expected list stays empty because only the number is checked: m2 and m4.
    FetchCase costliest{
        "count",
        "OVMedia",
        nested("(identifier == 'm2' OR mediaSource == 0 AND ", ")", limit, "ANY belongs_To.identifier == 'playlist-2'"),
        {},
        {},
        {}};
    auto counted = context_->count(request(costliest));
    ASSERT_TRUE(counted.ok()) << counted.error().localizedDescription();
    EXPECT_EQ(*counted, 2u);
}

TEST_F(MediaFetchTest, NegationsCountObjectsWithoutAValue) {
    // A song without a name, added to the seeded ones, whose names are all set.
    auto unnamed = context_->insertNewObject("OVMedia");
    unnamed->setValue("identifier", "m8");
    // The first case leaves out m3 alone and keeps m8, whose missing name differs from any text.
    // In the second, the comparison on m8 is unknown, and its negation has to hold all the same.
    // So What has no "e" either, but it has a play record, so the AND removes it. NOT applies to
    // the parenthesized comparison only, not to the rest of the line.
    expectAll({
        {"not equal includes nil",
         "OVMedia",
         "name != %@",
         {fnd::Value("So What")},
         {},
         {"m1", "m2", "m4", "m5", "m6", kInjection, "m8"}},
        {"NOT of a comparison on nil",
         "OVMedia",
         "NOT (name contains[c] %@) AND played_On == nil",
         {fnd::Value("e")},
         {},
         {"m5", "m6", "m8"}},
        {"nil equality", "OVMedia", "name == nil", {}, {}, {"m8"}},
        {"OR and parentheses",
         "OVMedia",
         "(identifier == 'm1' OR identifier == \"m2\") && mediaSource == 0",
         {},
         {},
         {"m1", "m2"}},
    });
}

TEST_F(MediaFetchTest, LimitOffsetAndCount) {
    auto request = context_->fetchRequest("OVMedia");
    ASSERT_TRUE(request->setSortDescriptors({{"name", true}}).ok());
    request->setFetchOffset(1);
    request->setFetchLimit(2);
    // By name the list starts All Blues, Blue in Green, Freddie Freeloader; skipping one and
    // taking two gives the second and third.
    EXPECT_EQ(identifiers(*request), (Strings{"m1", kInjection}));
    EXPECT_EQ(*context_->count(*request), 2u);

    // A limit of 0 lifts the limit but leaves the offset of 1 in force, so six of the seven songs
    // are counted.
    request->setFetchLimit(0);
    EXPECT_EQ(*context_->count(*request), 6u);
    // The new predicate replaces none of the other settings, so the offset has to be reset to
    // count all three played songs.
    ASSERT_TRUE(request->setPredicate("played_On != nil").ok());
    request->setFetchOffset(0);
    EXPECT_EQ(*context_->count(*request), 3u);
}

class SettingsFetchTest : public StoreFetchTest {
protected:
    void SetUp() override {
        // Comes before any object is made, since the presets and settings below carry dictionary
        // values.
        ProductModels::registerDictionaryTransformer();
        open(ProductModels::settings(), "OVSettingStore.storedata");
        // The gains are a dictionary within a dictionary with a real and a negative integer, so
        // that saving has to cope with nested and mixed values.
        const auto preset = [&](const char* identifier, const char* name, int type, bool favorite) {
            auto record = insert("OVPresets", identifier, name);
            record->setValue("type", type);
            record->setValue("isfavorite", favorite);
            record->setValue("gainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 3.5}, {"5", -1}}}});
        };
        preset("Rock", "Rock", 0, true);
        preset("Gameplay", "Gameplay", 1, false);
        preset("Acoustic", "Acoustic", 0, false);
        preset("MacBookPro", "MacBook Pro", 1, true);
        preset("Custom-1", "Zebra", 2, true);
        // Alpha is inserted after Zebra, so the case for user presets can tell sorting by name
        // from insertion order.
        preset("Custom-2", "Alpha", 2, false);
        preset("Custom-3", "Imported", 5, false);
        // Two profiles share one identifier on purpose: an identifier need not be unique, and the
        // tests below depend on both being returned.
        for (const char* name : {"Default", "Second"}) {
            auto profile = insert("OVProfile", "Profile_01", name);
            auto setting = context_->insertNewObject("OVSettings");
            setting->setValue("identifier", "com.lumentide.orvo3d.equalizer");
            setting->setValue("valuesDict", fnd::Value{{"0", "Rock"}});
            profile->addObject("settings", setting);
        }
        insert("OVProfile", "TempProfile", "Custom Profile");
        ASSERT_TRUE(context_->save().ok());
    }
};

TEST_F(SettingsFetchTest, PresetAndProfileFetchesMatchAndSort) {
    const SortDescriptor byName("name", true);
    // The favourite cases compare a boolean attribute with the integer 1, which requires a stored
    // true to equal 1. The profile cases expect "Profile_01" twice, so results may not be merged
    // by identifier. Type 4 is used by no preset and gives an empty list, not an error.
    expectAll({
        {"factory presets of type 1", "OVPresets", "type == %d", {fnd::Value(1)}, {byName}, {"Gameplay", "MacBookPro"}},
        {"factory presets of type 0", "OVPresets", "type == %d", {fnd::Value(0)}, {byName}, {"Acoustic", "Rock"}},
        {"user presets", "OVPresets", "type == %d", {fnd::Value(2)}, {byName}, {"Custom-2", "Custom-1"}},
        {"favourites",
         "OVPresets",
         "type == %d AND isfavorite == %d",
         {fnd::Value(0), fnd::Value(1)},
         {byName},
         {"Rock"}},
        {"favourite user presets",
         "OVPresets",
         "type == %d AND isfavorite == %d",
         {fnd::Value(2), fnd::Value(1)},
         {byName},
         {"Custom-1"}},
        {"preset by identifier", "OVPresets", "identifier == %@", {fnd::Value("Custom-3")}, {}, {"Custom-3"}},
        {"preset by name", "OVPresets", "name == %@", {fnd::Value("MacBook Pro")}, {}, {"MacBookPro"}},
        {"no preset of an unused type", "OVPresets", "type == %d", {fnd::Value(4)}, {byName}, {}},
        {"all profiles", "OVProfile", std::nullopt, {}, {}, {"Profile_01", "Profile_01", "TempProfile"}},
        {"profile by identifier",
         "OVProfile",
         "identifier == %@",
         {fnd::Value("Profile_01")},
         {},
         {"Profile_01", "Profile_01"}},
    });
}

// Code that wants the latest of several profiles with one identifier can take the last result, as
// long as unsorted fetches keep insertion order. "Second" was inserted after "Default".
TEST_F(SettingsFetchTest, SharedIdentifiersComeInInsertionOrderSoTheLastIsTheNewest) {
    auto request = context_->fetchRequest("OVProfile");
    ASSERT_TRUE(request->setPredicate("identifier == %@", {fnd::Value("Profile_01")}).ok());
    auto profiles = context_->execute(*request);
    ASSERT_EQ(profiles->size(), 2u);
    EXPECT_EQ(profiles->back()->value("name").stringValue(), "Second");
}

TEST_F(SettingsFetchTest, TransformableValuesReadBackFromTheFile) {
    // A new context on the same coordinator does not hold the objects that SetUp filled, so their
    // values have to come from what was saved.
    auto reader = ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::MainQueue, coordinator_);
    auto request = reader->fetchRequest("OVProfile");
    ASSERT_TRUE(request->setPredicate("name == %@", {fnd::Value("Second")}).ok());
    auto profile = reader->execute(*request)->front();
    auto settings = profile->objects("settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]->value("valuesDict"), (fnd::Value{{"0", "Rock"}}));
    // This attribute was never set, and it has to read as null rather than as an empty dictionary.
    EXPECT_TRUE(settings[0]->value("versionControlInfo").isNull());
    // Compares pointers, not contents: within a context, the way back from the setting has to lead
    // to the very object the fetch returned. SetUp made the link from the profile's side only.
    EXPECT_EQ(settings[0]->object("profile"), profile);
}

} // namespace
} // namespace store

namespace store {
namespace {

// A chain of objects each pointing at the next, to reach through many to-one hops; and the limits of one query.
class LargePredicateTest : public StoreFetchTest {
protected:
    void SetUp() override {
        // A small model of its own, because the product's models have no to-one relationship that
        // leads back to the same entity and could be followed at any length.
        auto model = std::make_shared<ManagedObjectModel>(1);
        model->entity("Hop")
            .attribute("identifier", AttributeType::String)
            .attribute("name", AttributeType::String)
            .attribute("rank", AttributeType::Integer64)
            .toOne("next", "Hop")
            .toOne("other", "Hop");
        open(model, "Hops.storedata");
        // h0 -> h1 -> ... -> h69: h0 reaches h63 through 63 hops.
        std::shared_ptr<ManagedObject> previous;
        // Built from the end, so that the object to point at already exists. This makes h69 the
        // first in insertion order and h0 the last, and leaves h69 without a next.
        for (int i = 69; i >= 0; --i) {
            auto hop = insert("Hop", "h" + std::to_string(i), "hop");
            hop->setValue("rank", fnd::Value(int64_t{i}));
            if (previous) {
                hop->setObject("next", previous);
            }
            previous = hop;
        }
        ASSERT_TRUE(context_->save().ok());
    }

    // Two hops to "rank" give "next.next.rank"; no hops give just "rank".
    static std::string hops(size_t count, const std::string& end) {
        std::string path;
        for (size_t i = 0; i < count; ++i) {
            path += "next.";
        }
        return path + end;
    }

    fnd::Expected<ManagedObjectContext::ObjectList> fetch(const Predicate& predicate) {
        auto request = context_->fetchRequest("Hop");
        EXPECT_TRUE(request.ok());
        request->setPredicate(predicate);
        return context_->execute(*request);
    }

    // Parses against the entity of a throwaway request. The predicate can be used in later
    // requests because they all refer to the same entity description.
    Predicate rankIs(int64_t rank) {
        auto request = context_->fetchRequest("Hop");
        return *Predicate::parse(request->entity(), "rank == %@", {fnd::Value(rank)});
    }
};

// The wide side of the limits: thousands of terms in one list, and the longest chain of joins.
TEST_F(LargePredicateTest, LongListsAndTheLongestPathFetch) {
    for (const char* joiner : {" OR ", " AND NOT "}) {
        SCOPED_TRACE(joiner);
        std::string format = "rank == 5";
        for (int i = 0; i < 5000; ++i) {
            // The added ranks start at 1000 while the seeded ones end at 69. None of them matches,
            // so "OR" adds nothing to h5 and "AND NOT" takes nothing away, and both lists of 5,001
            // terms have the same answer.
            format += std::string(joiner) + "rank == " + std::to_string(1000 + i);
        }
        auto request = context_->fetchRequest("Hop");
        ASSERT_TRUE(request->setPredicate(format).ok());
        EXPECT_EQ(identifiers(*request), Strings{"h5"});
    }
    std::vector<Predicate> terms;
    for (int64_t i = 0; i < 5000; ++i) {
        // Even numbers stay as they are and odd ones move out of range: 4 asks for rank 4, 5 for
        // rank 1005. Terms that match are thus spread through the front of the list, and 0, 2, up
        // to 68 make 35 objects.
        terms.push_back(rankIs(i % 2 ? i + 1000 : i));
    }
    auto any = Predicate::orPredicate(terms);
    ASSERT_TRUE(any.ok());
    auto found = fetch(*any);
    ASSERT_TRUE(found.ok()) << found.error().localizedDescription();
    EXPECT_EQ(found->size(), 35u); // the even ranks below 70

    auto request = context_->fetchRequest("Hop");
    // Sixty-three joins and the root table make 64, the most SQLite takes in one join. Objects
    // from h7 on have too short a chain; the missing hops read as NULL, so they do not match.
    ASSERT_TRUE(request->setPredicate(hops(63, "identifier") + " == 'h63'").ok());
    EXPECT_EQ(identifiers(*request), Strings{"h0"});
}

// Goes through the stages at which a predicate can be refused: when its key path is resolved, when
// predicates are combined, when the SQL is compiled, and when SQLite prepares it. Each has to
// return an error with its own code.
TEST_F(LargePredicateTest, WhatNoQueryCanHoldIsThePredicatesErrorNeverACrash) {
    auto request = context_->fetchRequest("Hop");
    // One hop more than the path that is fetched successfully above. It fails as soon as the
    // predicate is set, before there is any query.
    auto status = request->setPredicate(hops(64, "identifier") + " == 'h64'");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::UnknownKey));

    // The compound API refuses to nest past its limit, and a NOT chain far past it fails when fetched.
    std::optional<Predicate> nested = rankIs(1);
    bool refused = false;
    // The bound only keeps the loop finite if nothing is ever refused; the check after the loop
    // then fails.
    for (int i = 0; i < 2000 && !refused; ++i) {
        auto next = Predicate::orPredicate({*nested, rankIs(i)});
        refused = !next.ok();
        if (next.ok()) {
            nested = *next;
        } else {
            EXPECT_EQ(next.error().code(), static_cast<int64_t>(StoreErrorCode::PredicateArguments));
        }
    }
    EXPECT_TRUE(refused);

    std::optional<Predicate> chain = rankIs(1);
    // notPredicate returns no error to check, so the depth goes unnoticed until the fetch, where
    // compiling stops after a few dozen levels.
    for (int i = 0; i < 100000; ++i) {
        chain = Predicate::notPredicate(*chain);
    }
    auto found = fetch(*chain);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().code(), static_cast<int64_t>(StoreErrorCode::PredicateTooLarge));
    chain.reset(); // a chain this deep is freed without deep recursion

    // Whatever else SQLite refuses is the predicate's error too: two long paths that share no hop join more tables
    // than one query may.
    auto joined = context_->fetchRequest("Hop");
    // Each path takes 40 joins, which would be fine alone. As one starts with next and the other
    // with other, they share none, and with the root table the query would join 81 tables.
    ASSERT_TRUE(
        joined->setPredicate(hops(40, "identifier") + " == 'x' OR other." + hops(39, "identifier") + " == 'y'").ok());
    auto answer = context_->execute(*joined);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code(), static_cast<int64_t>(StoreErrorCode::PredicateTooLarge));
    // A refused query must not count against the store: it stays attached and is not marked as
    // damaged.
    EXPECT_TRUE(coordinator_->hasStore());
    EXPECT_FALSE(coordinator_->isDamaged());
}

} // namespace
} // namespace store
