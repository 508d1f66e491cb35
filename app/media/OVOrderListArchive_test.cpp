#include "app/media/OVOrderListArchive.h"

#include "app/media/OVOrderList.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Records = std::vector<OVMixedSourceRecord>;

// What the general keyed-archive writer makes of the list.
fnd::Value plain(const Strings& identifiers) {
    fnd::Array array;
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return fnd::Value(std::move(array));
}

fnd::Value plain(const Records& records) {
    fnd::Array array;
    for (const OVMixedSourceRecord& record : records) {
        array.push_back(fnd::Value{{OVOrderList::kMediaIdKey, fnd::Value(record.mediaId)},
                                   {OVOrderList::kMediaSourceKey, fnd::Value(record.mediaSource)}});
    }
    return fnd::Value(std::move(array));
}

fnd::Data general(const fnd::Value& list) {
    fnd::Expected<fnd::Data> data = fnd::KeyedArchive::archivedData(list);
    EXPECT_TRUE(data.ok());
    return data ? *data : fnd::Data();
}

Strings numbered(const char* prefix, int count, int distinct) {
    Strings identifiers;
    for (int i = 0; i < count; ++i) {
        identifiers.push_back(prefix + std::to_string(i % distinct));
    }
    return identifiers;
}

Records recordsOf(const Strings& identifiers, const std::vector<int64_t>& sources) {
    Records records;
    for (size_t i = 0; i < identifiers.size(); ++i) {
        records.push_back({identifiers[i], sources[i % sources.size()]});
    }
    return records;
}

Strings namesOf(const Records& records) {
    Strings names;
    for (const OVMixedSourceRecord& record : records) {
        names.push_back(record.mediaId);
    }
    return names;
}

struct RecordCase {
    const char* name;
    Records records;
};

// Lists that reach every width the layout has: long markers past 14 entries, two-byte references past 255
// objects, four-byte ones past 65,535, sources of every integer width and negative ones, names shared with the
// archive's own keys and classes, repeated entries.
std::vector<RecordCase> recordCases() {
    return {
        {"empty", {}},
        {"one", {{"song", 0}}},
        {"names of the archive's own",
         {{"MediaId", 0},
          {"MediaSource", 1},
          {"$null", 2},
          {"NSArray", 3},
          {"NSDictionary", 4},
          {"", 0},
          {"$class", 0},
          {"NS.objects", 0}}},
        {"sources of every width",
         recordsOf(numbered("id-", 20, 7), {0, 3, 255, 256, 65535, 65536, int64_t{1} << 40, -1, -300})},
        {"hundreds", recordsOf(numbered("https://radio/station/", 400, 400), {3, 0})},
        {"thousands, repeated", recordsOf(numbered("queued-song-", 7000, 6500), {0, 1, 4})},
    };
}

TEST(OVOrderListArchive, WritesTheGeneralWritersBytes) {
    for (const RecordCase& test : recordCases()) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(OVOrderListArchive::write(test.records), general(plain(test.records)));
        EXPECT_EQ(OVOrderListArchive::write(namesOf(test.records)), general(plain(namesOf(test.records))));
    }
}

// Names the direct form does not write go through the general writer, which still writes them (or refuses them).
TEST(OVOrderListArchive, LeavesOtherNamesToTheGeneralWriter) {
    for (const Strings& identifiers : {Strings{"a", "Ünïcødé"}, Strings{std::string("a\0b", 3)}}) {
        EXPECT_EQ(OVOrderListArchive::write(identifiers), std::nullopt);
        EXPECT_EQ(OVOrderListArchive::write(recordsOf(identifiers, {0})), std::nullopt);
    }
    const Strings unicode{"a", "Ünïcødé"};
    const std::optional<fnd::Data> written = OVOrderList::archive(unicode);
    ASSERT_TRUE(written);
    EXPECT_EQ(OVOrderList::identifiers(fnd::Value(*written)), unicode);
}

TEST(OVOrderListArchive, ReadsItsOwnBytes) {
    for (const RecordCase& test : recordCases()) {
        SCOPED_TRACE(test.name);
        const std::optional<OVOrderListArchive::List> read = OVOrderListArchive::read(general(plain(test.records)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->entries, test.records);
        EXPECT_EQ(read->records, !test.records.empty());
    }
    const Strings identifiers = numbered("song-", 300, 120);
    const std::optional<OVOrderListArchive::List> read = OVOrderListArchive::read(general(plain(identifiers)));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->records);
    EXPECT_EQ(read->entries, recordsOf(identifiers, {0}));
}

// Every single-byte change of a written list: whatever the direct reader answers, the general reader reads the same
// bytes as that very list. Most changes it leaves to the general reader.
TEST(OVOrderListArchive, AnswersOnlyWhereTheGeneralReaderAgrees) {
    const std::vector<fnd::Data> originals = {
        general(plain(Records{{"ab", 0}, {"cd", 3}, {"ab", 300}})),
        general(plain(Strings{"ab", "cd", "ab"})),
    };
    int answered = 0;
    for (const fnd::Data& original : originals) {
        for (size_t at = 0; at < original.size(); ++at) {
            for (uint8_t flip : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
                fnd::Data changed = original;
                changed[at] ^= flip;
                const std::optional<OVOrderListArchive::List> direct = OVOrderListArchive::read(changed);
                if (!direct) {
                    continue;
                }
                ++answered;
                SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(flip));
                const fnd::Expected<fnd::Value> read = fnd::KeyedArchive::unarchivedValue(changed);
                ASSERT_TRUE(read.ok());
                EXPECT_EQ(*read, direct->records ? plain(direct->entries) : plain(namesOf(direct->entries)));
            }
        }
    }
    // Changed letters of a name still make a list in the written form.
    EXPECT_GT(answered, 0);
}

} // namespace
