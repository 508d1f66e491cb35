/*
 * Checks the drag archive both ways: lists written by the class read back equal, while archives of
 * other shapes, raw bytes and lists past the limits give none. The helpers archive values
 * directly, so the reader also meets shapes its own writer cannot produce.
 */
#include "app/browser/OVDragIdentifierArchive.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives song-0, song-1 and so on, distinct and in a known order.
std::vector<std::string> identifiers(size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        ids.push_back("song-" + std::to_string(k));
    }
    return ids;
}

// A failed archive is reported here, because the empty data returned would be refused by the
// reader anyway and hide it.
fnd::Data archived(const fnd::Value& root) {
    fnd::Expected<fnd::Data> data = fnd::KeyedArchive::archivedData(root);
    EXPECT_TRUE(data);
    return data ? *data : fnd::Data{};
}

fnd::Value stringArray(size_t count) {
    fnd::Array array;
    for (const std::string& id : identifiers(count)) {
        array.emplace_back(id);
    }
    return fnd::Value(std::move(array));
}

TEST(OVDragIdentifierArchive, ADraggedListReadsBackInItsOrder) {
    // Names outside plain ASCII take the general writer; both forms read back.
    for (const std::vector<std::string>& dragged :
         {std::vector<std::string>{"c", "a", "b", "a"}, std::vector<std::string>{"Café ☕", "x"}, identifiers(20'000)}) {
        // The first list is unsorted and repeats "a", so a reader that sorted or dropped
        // duplicates would fail the comparison.
        const std::optional<fnd::Data> data = OVDragIdentifierArchive::write(dragged);
        ASSERT_TRUE(data);
        EXPECT_EQ(OVDragIdentifierArchive::read(*data), dragged);
    }
}

TEST(OVDragIdentifierArchive, AnythingButAnArchivedStringListWithinTheLimitsIsRefused) {
    fnd::Array nested;
    nested.emplace_back(stringArray(2));
    fnd::Array mixed;
    mixed.emplace_back("a");
    mixed.emplace_back(7);
    fnd::Data garbage(4096, 0xAB);
    // One byte past the limit: 4,194,305 zero bytes.
    const fnd::Data tooLarge(OVDragIdentifierArchive::kMaximumBytes + 1, 0);
    struct Case {
        const char* what;
        fnd::Data data;
    };
    const Case cases[] = {
        {"a dictionary", archived(fnd::Value{{"a", fnd::Value("b")}})},
        {"nested arrays", archived(fnd::Value(std::move(nested)))},
        {"strings and a number", archived(fnd::Value(std::move(mixed)))},
        {"a record list", archived(fnd::Value(fnd::Array{fnd::Value{{"MediaId", fnd::Value("a")},
                                                                    {"MediaSource", fnd::Value(0)}}}))},
        {"a plain string", archived(fnd::Value("a"))},
        {"200,000 strings", archived(stringArray(200'000))},
        {"garbage", garbage},
        {"a property list header and garbage", [] {
             fnd::Data bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
             bytes.resize(300, 0xFF);
             return bytes;
         }()},
        {"more than 4 MB", tooLarge},
        {"nothing", {}},
    };
    // The 200,000 strings are twice the entry limit, so they must be refused by count even if
    // their archive fits the byte limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OVDragIdentifierArchive::read(c.data), std::nullopt);
    }
    // The entry limit is inclusive: 100,001 identifiers are not written, 100,000 are written and
    // read back.
    EXPECT_EQ(OVDragIdentifierArchive::write(identifiers(OVDragIdentifierArchive::kMaximumEntries + 1)), std::nullopt);
    const std::optional<fnd::Data> atLimit = OVDragIdentifierArchive::write(identifiers(100'000));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(OVDragIdentifierArchive::read(*atLimit)->size(), 100'000u);
}

} // namespace
