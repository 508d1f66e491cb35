#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fnd {
namespace {

using Format = PropertyList::Format;

Value sample() {
    return Value{
        {"name", Value("Orvo 3D – Ünïcødé ☃ 𝄞")},
        {"count", Value(-42)},
        {"big", Value(int64_t{1} << 53)},
        {"gain", Value(-3.25)},
        {"whole", Value(2.0)},
        {"on", Value(true)},
        {"off", Value(false)},
        {"bytes", Value(Data{0x00, 0xff, 0x10, 0x80})},
        {"when", Value(Date(757382400.5))},
        {"before", Value(Date(-86400.25))},
        {"empty", Value::dictionary()},
        {"list", Value(Array{Value(1), Value("two"), Value(Array{Value::array(), Value{{"deep", Value(3.5)}}})})},
    };
}

class PropertyListFormats : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListFormats, RoundTripsNestedValues) {
    Expected<Data> data = PropertyList::encode(sample(), GetParam());
    ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
    Expected<Value> back = PropertyList::decode(*data);
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    if (GetParam() == Format::Xml) {
        // XML keeps dates to the second only.
        EXPECT_EQ((*back)["when"].dateValue().timeIntervalSinceReferenceDate(), 757382400.0);
        back->set("when", Value(Date(757382400.5)));
        back->set("before", Value(Date(-86400.25)));
    }
    EXPECT_EQ(*back, sample()) << back->description();
}

TEST_P(PropertyListFormats, RefusesNullAnywhere) {
    for (const Value& value : {Value(), Value(Array{Value(1), Value()}), Value{{"a", Value()}}}) {
        Expected<Data> data = PropertyList::encode(value, GetParam());
        ASSERT_FALSE(data.ok()) << value.description();
        EXPECT_EQ(data.error().domain(), PropertyList::kErrorDomain);
        EXPECT_EQ(data.error().code(), PropertyList::kWriteInvalidError);
    }
}

TEST_P(PropertyListFormats, ScalarRootsRoundTrip) {
    for (const Value& value : {Value("just text"), Value(7), Value(0.5), Value(true)}) {
        Expected<Data> data = PropertyList::encode(value, GetParam());
        ASSERT_TRUE(data.ok());
        Expected<Value> back = PropertyList::decode(*data);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, value);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, PropertyListFormats, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(PropertyList, ObjectReferencesRoundTripAsUidDictionaries) {
    const Value archive{{"$top", Value{{"root", Value{{PropertyList::kUidKey, Value(1)}}}}},
                        {"$objects", Value(Array{Value("$null"), Value("x")})}};
    Expected<Data> data = PropertyList::encode(archive, Format::Binary);
    ASSERT_TRUE(data.ok());
    Expected<Value> back = PropertyList::decode(*data);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, archive);
}

TEST(PropertyList, DatesOutsideTheStoredRangeSaturate) {
    Expected<Data> data = PropertyList::encode(Value(Date::distantFuture()), Format::Binary);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(PropertyList::decode(*data)->dateValue(), Date(2147483647.0));
}

TEST(PropertyList, ReadsXmlWrittenElsewhere) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- a comment with <array> inside -->
	<key>CFBundleIdentifier</key>
	<string>com.lumentide.Orvo3D</string>
	<key>Levels</key>
	<array><integer>-3</integer><real>1.5</real><true/><dict/></array>
	<key>Escaped</key>
	<string>a &amp; b &lt;c&gt;</string>
	<key>Blob</key>
	<data>AAEC</data>
	<key>Stamp</key>
	<date>2001-01-02T00:00:00Z</date>
</dict>
</plist>
)";
    Expected<Value> value = PropertyList::decode(xml.data(), xml.size());
    ASSERT_TRUE(value.ok()) << value.error().localizedDescription();
    const Value expected{
        {"CFBundleIdentifier", Value("com.lumentide.Orvo3D")},
        {"Levels", Value(Array{Value(-3), Value(1.5), Value(true), Value::dictionary()})},
        {"Escaped", Value("a & b <c>")},
        {"Blob", Value(Data{0, 1, 2})},
        {"Stamp", Value(Date(86400))},
    };
    EXPECT_EQ(*value, expected);
}

// A binary property list built by hand: object i is whatever makeObject writes for it.
template <typename MakeObject> std::string binaryPlist(int objects, MakeObject makeObject) {
    std::string bytes = "bplist00";
    std::vector<uint32_t> offsets;
    for (int i = 0; i < objects; ++i) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        bytes += makeObject(i);
    }
    const auto tableOffset = static_cast<uint64_t>(bytes.size());
    for (uint32_t offset : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((offset >> shift) & 0xff);
        }
    }
    auto bigEndian64 = [&](uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((v >> shift) & 0xff);
        }
    };
    bytes += std::string(6, '\0');
    bytes += '\x04'; // offset size
    bytes += '\x02'; // object reference size
    bigEndian64(static_cast<uint64_t>(objects));
    bigEndian64(0); // top object
    bigEndian64(tableOffset);
    return bytes;
}

std::string ref(int index) {
    return {static_cast<char>((index >> 8) & 0xff), static_cast<char>(index & 0xff)};
}

TEST(PropertyList, HandBuiltBinaryReads) {
    // ["a", "a"] with both elements referring to one string object.
    const std::string bytes = binaryPlist(2, [](int i) {
        return i == 0 ? std::string("\xA2") + ref(1) + ref(1) : std::string{'\x51', 'a'};
    });
    Expected<Value> value = PropertyList::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(value.ok()) << value.error().localizedDescription();
    EXPECT_EQ(*value, Value(Array{Value("a"), Value("a")}));
}

TEST(PropertyList, MalformedInputIsAnError) {
    const std::string valid = [] {
        Data data = *PropertyList::encode(Value{{"a", Value(Array{Value(1)})}}, Format::Binary);
        return std::string(data.begin(), data.end());
    }();
    std::string damagedTrailer = valid;
    damagedTrailer[damagedTrailer.size() - 24] = '\x7f'; // an object count far beyond the file
    std::string deepXml = "<plist>";
    for (int i = 0; i < 600; ++i) {
        deepXml.insert(7, "<array>");
        deepXml += "</array>";
    }
    deepXml += "</plist>";
    const auto chain = [](int n) {
        return binaryPlist(n,
                           [n](int i) { return i + 1 < n ? std::string("\xA1") + ref(i + 1) : std::string("\xA0"); });
    };
    const auto fanOut = binaryPlist(12, [](int i) {
        if (i == 11) {
            return std::string("\x09");
        }
        std::string object = "\xAF\x10\x10"; // an array of 16 references to the next array
        for (int k = 0; k < 16; ++k) {
            object += ref(i + 1);
        }
        return object;
    });

    // {"a\0": true}, the key in UTF-16: libplist would abort the process on it.
    const std::string nulInKey = binaryPlist(3, [](int i) {
        const std::string objects[] = {std::string("\xD1") + ref(1) + ref(2),
                                       std::string{'\x62', '\0', 'a', '\0', '\0'}, std::string("\x09")};
        return objects[i];
    });

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "hello, world"},
        {"unclosed xml", "<plist><dict><key>a</key><string>b</string>"},
        {"truncated binary", valid.substr(0, valid.size() - 10)},
        {"damaged trailer", damagedTrailer},
        {"deep xml", deepXml},
        {"deep binary", chain(600)},
        {"NUL in a key", nulInKey},
        {"self reference", binaryPlist(1, [](int) { return std::string("\xA1") + ref(0); })},
        {"unfolds too far", fanOut},
    };
    for (const auto& c : cases) {
        Expected<Value> value = PropertyList::decode(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(value.ok()) << c.name;
        if (!value.ok()) {
            EXPECT_EQ(value.error().code(), PropertyList::kReadCorruptError) << c.name;
        }
    }
    EXPECT_TRUE(PropertyList::decode(chain(500).data(), chain(500).size()).ok());
}

TEST(PropertyList, ReadFileReportsMissingFiles) {
    char folder[] = "/tmp/orvo-plist-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Info.plist";

    Expected<Value> missing = PropertyList::readFile(path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), PropertyList::kFileReadNoSuchFileError);
    EXPECT_EQ(missing.error().userInfo()[Error::kFilePathKey].stringValue(), path);

    Data data = *PropertyList::encode(sample(), Format::Binary);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    Expected<Value> read = PropertyList::readFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, sample());

    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
} // namespace fnd
