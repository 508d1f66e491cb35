/*
 * Checks how OVOrderList reads archived identifier and record lists and writes them back. Small
 * helpers build a plain value and turn it into archive bytes, either through the general
 * keyed-archive writer or by laying out the objects by hand, so the readers also meet input that
 * OVOrderList::archive did not make. Two answers must stay apart throughout: std::nullopt means
 * the data is no archived list, while an empty list means an archived array without a usable
 * entry. The last tests cover the round trip and the size limit.
 */
#include "app/media/OVOrderList.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Records = std::vector<OVMixedSourceRecord>;

// A failed write marks the test as failed but does not stop it, since a fatal ASSERT cannot be
// used in a function that returns a value. The null value handed back then goes on to the reader.
fnd::Value archived(const fnd::Value& root) {
    fnd::Expected<fnd::Data> data = fnd::KeyedArchive::archivedData(root);
    EXPECT_TRUE(data.ok());
    return data ? fnd::Value(*data) : fnd::Value();
}

// A reference to an entry of the archive's "$objects" by position, counted from 0, where "$null"
// stands.
fnd::Value uid(int64_t index) {
    return fnd::Value{{fnd::PropertyList::kUidKey, fnd::Value(index)}};
}

// An array whose one element is an object of a class that is neither a plain value nor ours, as another program
// (or a hand-edited file) could leave it.
fnd::Value archiveNamingAnotherClass() {
    // Positions matter, because every uid below counts into this array. The root is entry 1, an
    // array whose class is entry 2 and whose one element is entry 3; that element has class entry
    // 4, NSURL, and its text in entry 5. Adding or moving an entry means renumbering the
    // references.
    const fnd::Array objects{
        fnd::Value("$null"),
        fnd::Value{{"$class", uid(2)}, {"NS.objects", fnd::Value(fnd::Array{uid(3)})}},
        fnd::Value{{"$classname", fnd::Value("NSArray")},
                   {"$classes", fnd::Value(fnd::Array{fnd::Value("NSArray"), fnd::Value("NSObject")})}},
        fnd::Value{{"$class", uid(4)}, {"NS.relative", uid(5)}},
        fnd::Value{{"$classname", fnd::Value("NSURL")},
                   {"$classes", fnd::Value(fnd::Array{fnd::Value("NSURL"), fnd::Value("NSObject")})}},
        fnd::Value("file:///etc/passwd"),
    };
    const fnd::Value archive{{"$archiver", fnd::Value("NSKeyedArchiver")},
                             {"$version", fnd::Value(100000)},
                             {"$objects", fnd::Value(objects)},
                             {"$top", fnd::Value{{"root", uid(1)}}}};
    // Encoded as a bare property list, so the hand-made object table goes out as it stands and
    // KeyedArchive does not build one of its own.
    return fnd::Value(*fnd::PropertyList::encode(archive, fnd::PropertyList::Format::Binary));
}

// The source is a value rather than an integer so that tests can pass text or a real number. The
// keys are spelled out here, so changing them in OVOrderList makes these tests fail instead of
// following along.
fnd::Value record(const char* id, fnd::Value source) {
    return fnd::Value{{"MediaId", fnd::Value(id)}, {"MediaSource", std::move(source)}};
}

// The two shapes read; whatever is not an archived list, however close, reads as none for both readers.
TEST(OVOrderList, ReadsOnlyTheTwoShapes) {
    struct Case {
        const char* name;
        fnd::Value data;
        std::optional<Strings> identifiers;
        std::optional<Records> records;
    };
    // Each row gives both readers' answers for the same data. An identifier list also reads as
    // records, with source 0, but a record list never reads as identifiers. The row of numbers
    // shows the difference in strictness: 1 and 2 do form an array, so records gives an empty
    // list, while identifiers gives none.
    const std::vector<Case> cases = {
        {"identifier list", archived(fnd::Array{fnd::Value("a"), fnd::Value("b"), fnd::Value("a")}),
         Strings{"a", "b", "a"}, Records{{"a", 0}, {"b", 0}, {"a", 0}}},
        {"record list", archived(fnd::Array{record("x", 4), record("y", 0)}), std::nullopt,
         Records{{"x", 4}, {"y", 0}}},
        {"empty array", archived(fnd::Array{}), Strings{}, Records{}},
        {"no data", fnd::Value(), std::nullopt, std::nullopt},
        {"empty data", fnd::Value(fnd::Data{}), std::nullopt, std::nullopt},
        {"a string, not data", fnd::Value("a"), std::nullopt, std::nullopt},
        {"garbage", fnd::Value(fnd::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}), std::nullopt, std::nullopt},
        {"another class", archiveNamingAnotherClass(), std::nullopt, std::nullopt},
        {"a dictionary", archived(record("a", 0)), std::nullopt, std::nullopt},
        {"a single string", archived(fnd::Value("a")), std::nullopt, std::nullopt},
        // An identifier list holds nothing but identifiers; a record list's damaged entries are only left out.
        {"numbers", archived(fnd::Array{fnd::Value(1), fnd::Value(2)}), std::nullopt, Records{}},
        {"strings then a record", archived(fnd::Array{fnd::Value("a"), record("b", 0)}), std::nullopt,
         Records{{"a", 0}, {"b", 0}}},
        {"nested arrays", archived(fnd::Array{fnd::Value(fnd::Array{fnd::Value("a")})}), std::nullopt, Records{}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(OVOrderList::identifiers(test.data), test.identifiers);
        EXPECT_EQ(OVOrderList::records(test.data), test.records);
    }
}

// One damaged entry among good ones is left out on its own: the rest of the queue comes back in its order.
TEST(OVOrderList, ADamagedRecordCostsOnlyItself) {
    struct Case {
        const char* name;
        fnd::Value entry;
    };
    const std::vector<Case> cases = {
        {"no source", fnd::Value{{"MediaId", fnd::Value("bad")}}},
        {"no identifier", fnd::Value{{"MediaSource", fnd::Value(0)}}},
        {"a source that is text", record("bad", fnd::Value("0"))},
        {"a source that is real", record("bad", fnd::Value(1.5))},
        {"an identifier that is a number", fnd::Value{{"MediaId", fnd::Value(7)}, {"MediaSource", fnd::Value(0)}}},
        {"a third key",
         fnd::Value{{"MediaId", fnd::Value("bad")}, {"MediaSource", fnd::Value(0)}, {"Path", fnd::Value("/x")}}},
        {"an empty dictionary", fnd::Value::dictionary()},
        {"a number", fnd::Value(12)},
        {"a date", fnd::Value(fnd::Date(5.0))},
        {"a nested list", fnd::Value(fnd::Array{record("bad", 0)})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // With two good entries, the positions 0, 1 and 2 put the damaged one before, between and
        // after them.
        for (size_t at : {size_t{0}, size_t{1}, size_t{2}}) {
            fnd::Array entries{record("a", 0), record("https://radio/x", 3)};
            // The entries are rebuilt on every round because the insertion changes them; position
            // 2 is the end, where insert appends.
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), test.entry);
            EXPECT_EQ(OVOrderList::records(archived(fnd::Value(entries))), (Records{{"a", 0}, {"https://radio/x", 3}}));
        }
        // On its own, a damaged entry leaves an empty list and not std::nullopt, as the array
        // around it is still sound.
        EXPECT_EQ(OVOrderList::records(archived(fnd::Value(fnd::Array{test.entry}))), Records{});
    }
}

TEST(OVOrderList, WrittenListsReadBack) {
    // The non-ASCII name keeps this list out of the direct form, so it goes through the general
    // writer; the empty string must survive as an entry too.
    const Strings identifiers{"b", "a", "Ünïcødé", ""};
    const std::optional<fnd::Data> list = OVOrderList::archive(identifiers);
    ASSERT_TRUE(list);
    EXPECT_EQ(OVOrderList::identifiers(fnd::Value(*list)), identifiers);

    const Records records{{"1234", 4}, {"https://radio/x", 3}, {"b", 0}};
    const std::optional<fnd::Data> queue = OVOrderList::archive(records);
    ASSERT_TRUE(queue);
    EXPECT_EQ(OVOrderList::records(fnd::Value(*queue)), records);
    // Records are not cut down to their identifiers, so a caller can tell the two kinds apart by
    // this answer.
    EXPECT_EQ(OVOrderList::identifiers(fnd::Value(*queue)), std::nullopt);
    // Other programs read the plain platform shape: an array of {"MediaId", "MediaSource"} dictionaries.
    EXPECT_EQ(*fnd::KeyedArchive::unarchivedValue(*queue),
              fnd::Value(fnd::Array{record("1234", 4), record("https://radio/x", 3), record("b", 0)}));
}

// A list of a million entries reads; one more, or two million, reads as none, and neither is ever written.
TEST(OVOrderList, ListsBeyondAMillionEntriesAreRefused) {
    Strings identifiers(OVOrderList::kMaximumEntries, "a");
    const std::optional<fnd::Data> largest = OVOrderList::archive(identifiers);
    ASSERT_TRUE(largest);
    const std::optional<Strings> read = OVOrderList::identifiers(fnd::Value(*largest));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), OVOrderList::kMaximumEntries);

    identifiers.push_back("b");
    EXPECT_FALSE(OVOrderList::archive(identifiers));
    for (size_t count : {OVOrderList::kMaximumEntries + 1, 2 * OVOrderList::kMaximumEntries}) {
        SCOPED_TRACE(count);
        // Written by the general writer, since OVOrderList::archive refuses these counts; this way
        // the readers' own limit is what gets tested.
        const fnd::Value data = archived(fnd::Value(fnd::Array(count, fnd::Value("a"))));
        EXPECT_EQ(OVOrderList::identifiers(data), std::nullopt);
        EXPECT_EQ(OVOrderList::records(data), std::nullopt);
    }
    EXPECT_FALSE(OVOrderList::archive(Records(OVOrderList::kMaximumEntries + 1, OVMixedSourceRecord{"a", 0})));
}

} // namespace
