/*
 * Checks property lists through the public encode, decode and readFile calls, in both the XML and
 * the binary form. Round trips encode a value, decode the bytes without naming the format and
 * compare the result with the original. Further tests read XML text and binary files assembled by
 * hand, and tables of damaged input that must end in a corrupt-data error rather than a value. The
 * helper sample() provides the shared mixed value, while binaryPlist and ref build binary files
 * byte by byte, including ones a normal writer would not produce.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace fnd {
namespace {

using Format = PropertyList::Format;

// Chosen for values that are easily lost: characters of two to four UTF-8 bytes, a real without a
// fraction, a date before the reference date with part of a second, and empty containers both
// directly and inside nested arrays.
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

// Carries just the format, so each TEST_P below runs once for XML and once for binary.
class PropertyListFormats : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListFormats, RoundTripsNestedValues) {
    Expected<Data> data = PropertyList::encode(sample(), GetParam());
    // The fatal form is needed, because the lines below dereference the result.
    ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
    Expected<Value> back = PropertyList::decode(*data);
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    EXPECT_EQ(*back, sample()) << back->description();
}

TEST_P(PropertyListFormats, RefusesNullAnywhere) {
    // Null as the root, as an array item and as a dictionary value: the check must look inside
    // containers.
    for (const Value& value : {Value(), Value(Array{Value(1), Value()}), Value{{"a", Value()}}}) {
        Expected<Data> data = PropertyList::encode(value, GetParam());
        ASSERT_FALSE(data.ok()) << value.description();
        EXPECT_EQ(data.error().domain(), PropertyList::kErrorDomain);
        EXPECT_EQ(data.error().code(), PropertyList::kWriteInvalidError);
    }
}

// The root need not be a container.
TEST_P(PropertyListFormats, ScalarRootsRoundTrip) {
    for (const Value& value : {Value("just text"), Value(7), Value(0.5), Value(true)}) {
        Expected<Data> data = PropertyList::encode(value, GetParam());
        ASSERT_TRUE(data.ok());
        Expected<Value> back = PropertyList::decode(*data);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, value);
    }
}

// The lambda names the two runs, so a failure shows the format in the test name.
INSTANTIATE_TEST_SUITE_P(Both, PropertyListFormats, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

// The inner dictionary with the UID key stands for an object reference in binary form, and has to
// come back as the same dictionary. XML is left out here.
TEST(PropertyList, ObjectReferencesRoundTripAsUidDictionaries) {
    const Value archive{{"$top", Value{{"root", Value{{PropertyList::kUidKey, Value(1)}}}}},
                        {"$objects", Value(Array{Value("$null"), Value("x")})}};
    Expected<Data> data = PropertyList::encode(archive, Format::Binary);
    ASSERT_TRUE(data.ok());
    Expected<Value> back = PropertyList::decode(*data);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, archive);
}

// Although it stands after the instantiation, this test also runs for both formats. In XML, 1e12 +
// 0.25 needs a year above 9999 with a plus sign, -1e13 a negative year, and 1e-6 a fraction
// without an exponent.
TEST_P(PropertyListFormats, DatesKeepTheirFullValue) {
    // 1900-01-01, 2100-01-01 and 4001-01-01 at midnight UTC, then half a second either side of the reference date
    // and values no calendar date needs but a double holds.
    for (double seconds : {-3187296000.0, 3124137600.0, 63113904000.0, 0.5, -0.5, -86400.25, 757382400.125, 1e-6,
                           1e12 + 0.25, -1e13, 1234567.000001}) {
        Expected<Data> data = PropertyList::encode(Value(Date(seconds)), GetParam());
        ASSERT_TRUE(data.ok()) << seconds;
        Expected<Value> back = PropertyList::decode(*data);
        ASSERT_TRUE(back.ok()) << seconds << ": " << back.error().localizedDescription();
        // Compares without tolerance, since the date must survive to the last bit.
        EXPECT_EQ(back->dateValue().timeIntervalSinceReferenceDate(), seconds);
    }
}

// Fixes the calendar arithmetic against known values instead of just its own inverse. For
// 2004-02-29 at noon: 1095 days for three years plus 59 are 1154 days, and 1154 * 86400 + 43200 =
// 99748800.
TEST(PropertyList, XmlDatesReadAsWritten) {
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"1900-01-01T00:00:00Z", -3187296000.0}, {"2100-01-01T00:00:00Z", 3124137600.0},
        {"4001-01-01T00:00:00Z", 63113904000.0}, {"2000-12-31T23:59:59.5Z", -0.5},
        {"2001-01-01T00:00:00.5Z", 0.5},         {"2004-02-29T12:00:00Z", 99748800.0},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<plist><date>") + c.text + "</date></plist>";
        Expected<Value> value = PropertyList::decode(xml.data(), xml.size());
        ASSERT_TRUE(value.ok()) << c.text;
        EXPECT_EQ(value->dateValue().timeIntervalSinceReferenceDate(), c.seconds) << c.text;
        Expected<Data> written = PropertyList::encode(*value, Format::Xml);
        ASSERT_TRUE(written.ok());
        // The writer must also produce the very same text, so no extra zeros or missing fractions
        // go unnoticed.
        EXPECT_NE(std::string(written->begin(), written->end()).find(c.text), std::string::npos) << c.text;
    }
}

// Covers what the writer does not produce itself: a comment with a tag inside, and several
// elements on one line.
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
    // Lays out the file as an 8-byte header, the objects, the offset table and a 32-byte trailer.
    // Object 0 is the root.
    std::string bytes = "bplist00";
    std::vector<uint32_t> offsets;
    for (int i = 0; i < objects; ++i) {
        // The offset is noted before the object is appended, so it points to the object's first
        // byte.
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        bytes += makeObject(i);
    }
    const auto tableOffset = static_cast<uint64_t>(bytes.size());
    // Each offset takes four bytes, the highest first, matching the offset size given in the
    // trailer.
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
    // The trailer adds up to 32 bytes: 6 unused, 2 for the sizes and three numbers of 8 bytes
    // each.
    bytes += std::string(6, '\0');
    bytes += '\x04'; // offset size
    bytes += '\x02'; // object reference size
    bigEndian64(static_cast<uint64_t>(objects));
    bigEndian64(0); // top object
    bigEndian64(tableOffset);
    return bytes;
}

// Two bytes, the higher first, matching the reference size in the trailer: 300 gives 0x01 0x2C.
// The braces build the string from single characters, so zero bytes are kept.
std::string ref(int index) {
    return {static_cast<char>((index >> 8) & 0xff), static_cast<char>(index & 0xff)};
}

TEST(PropertyList, HandBuiltBinaryReads) {
    // ["a", "a"] with both elements referring to one string object.
    const std::string bytes = binaryPlist(2, [](int i) {
        // 0xA2 marks an array of two items and 0x51 an ASCII string of one character.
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
    // The trailer is the last 32 bytes and the object count begins 24 bytes before the end, so
    // this changes its highest byte.
    damagedTrailer[damagedTrailer.size() - 24] = '\x7f'; // an object count far beyond the file
    std::string deepXml = "<plist>";
    for (int i = 0; i < 600; ++i) {
        // Position 7 is right behind the opening plist tag, so the loop builds 600 arrays inside
        // one another.
        deepXml.insert(7, "<array>");
        deepXml += "</array>";
    }
    deepXml += "</plist>";
    // Builds n arrays, each holding the next, with an empty one at the end.
    const auto chain = [](int n) {
        return binaryPlist(n,
                           [n](int i) { return i + 1 < n ? std::string("\xA1") + ref(i + 1) : std::string("\xA0"); });
    };
    // Eleven levels of 16 references each lead to 16^11, about 1.8e13, values from a file of 12
    // small objects. The reader has to stop by counting, as the file itself is small and free of
    // cycles.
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
        // 0xD1 is a dictionary with one pair, 0x62 a UTF-16 string of two units and 0x09 the value
        // true.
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
        // EXPECT_FALSE does not end the test, so the error is read only if there is one.
        if (!value.ok()) {
            EXPECT_EQ(value.error().code(), PropertyList::kReadCorruptError) << c.name;
        }
    }
    // Shows that the limit is not too strict: 500 levels still read, while 600 above do not. The
    // two temporary strings are equal and live until the end of the statement.
    EXPECT_TRUE(PropertyList::decode(chain(500).data(), chain(500).size()).ok());
}

// Each entry breaks one rule of the XML reader. The two integers lie exactly one outside the
// range, at 2^64 and -2^63 - 1.
TEST(PropertyList, XmlValuesThatDoNotParseExactlyAreErrors) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"integer above the range", "<integer>18446744073709551616</integer>"},
        {"integer below the range", "<integer>-9223372036854775809</integer>"},
        {"integer with trailing letters", "<integer>12abc</integer>"},
        {"integer in hex", "<integer>0x10</integer>"},
        {"empty integer", "<integer></integer>"},
        {"real with trailing letters", "<real>1.5x</real>"},
        {"real out of range", "<real>1e999</real>"},
        {"base64 with a stray character", "<data>AA*C</data>"},
        {"base64 cut short", "<data>AAE</data>"},
        {"base64 with data after padding", "<data>AA==AA==</data>"},
        {"garbage date", "<date>yesterday</date>"},
        {"date with month 13", "<date>2001-13-01T00:00:00Z</date>"},
        {"date on 29 February of a common year", "<date>2001-02-29T00:00:00Z</date>"},
        {"date without its zone", "<date>2001-01-01T00:00:00</date>"},
        {"unknown element", "<float>1</float>"},
        {"unknown entity", "<string>&nbsp;</string>"},
        {"dictionary value without a key", "<dict><string>a</string></dict>"},
        {"dictionary key without a value", "<dict><key>a</key></dict>"},
        {"mismatched closing tag", "<array><string>a</array></string>"},
        {"true with text", "<true>no</true>"},
        {"two root values", "<string>a</string><string>b</string>"},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<plist version=\"1.0\">") + c.body + "</plist>";
        Expected<Value> value = PropertyList::decode(xml.data(), xml.size());
        // The streamed description is evaluated only when the check fails, that is, when there is
        // a value to describe.
        EXPECT_FALSE(value.ok()) << c.name << " read as " << value->description();
        if (!value.ok()) {
            EXPECT_EQ(value.error().code(), PropertyList::kReadCorruptError) << c.name;
        }
    }
    // Here the text comes after a complete document, whereas the table above puts its second value
    // inside the plist element.
    for (const char* tail : {"junk", "<plist/>", "<string>b</string>"}) {
        const std::string xml = std::string("<plist><string>a</string></plist>") + tail;
        EXPECT_FALSE(PropertyList::decode(xml.data(), xml.size()).ok()) << tail;
    }
    // The counterpart that must pass: space around a number, a comment after the root and the
    // smallest int64_t.
    const std::string fine = "<plist>\n<integer> -9223372036854775808 </integer>\n</plist>\n<!-- end -->\n";
    Expected<Value> edge = PropertyList::decode(fine.data(), fine.size());
    ASSERT_TRUE(edge.ok()) << edge.error().localizedDescription();
    EXPECT_EQ(edge->intValue(), std::numeric_limits<int64_t>::min());
}

TEST(PropertyList, LargeArraysReadInOnePass) {
    Array paths;
    // 80000 different strings are more than a two-byte object reference can number, so the binary
    // form needs wider ones.
    for (int i = 0; i < 80000; ++i) {
        paths.push_back(Value("/music/album " + std::to_string(i) + "/track.flac"));
    }
    const Value list(paths);
    for (Format format : {Format::Binary, Format::Xml}) {
        Expected<Data> data = PropertyList::encode(list, format);
        ASSERT_TRUE(data.ok());
        Expected<Value> back = PropertyList::decode(*data);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, list);
    }
}

TEST(PropertyList, WritersRefuseStringsThatAreNotUtf8) {
    // In order: a lead byte without its continuation, an overlong form of the slash, an encoded
    // surrogate, and a NUL in the middle. The explicit length 3 keeps that NUL from ending the
    // string.
    for (const std::string& bad :
         {std::string("caf\xe9"), std::string("\xc0\xaf"), std::string("\xed\xa0\x80"), std::string("a\0b", 3)}) {
        for (Format format : {Format::Binary, Format::Xml}) {
            EXPECT_FALSE(PropertyList::encode(Value(bad), format).ok());
            // The same text as a key, since keys take their own path through the writer.
            EXPECT_FALSE(PropertyList::encode(Value{{bad, Value(1)}}, format).ok());
        }
    }
    // Control characters and characters beyond the basic plane survive both formats.
    const Value odd("tab\there\r\nbell\x07 \xf0\x9d\x84\x9e");
    // XML writes the carriage return and the bell as character references. The last character
    // takes four bytes in UTF-8 and a surrogate pair in UTF-16.
    for (Format format : {Format::Binary, Format::Xml}) {
        Expected<Data> data = PropertyList::encode(odd, format);
        ASSERT_TRUE(data.ok());
        EXPECT_EQ(*PropertyList::decode(*data), odd);
    }
}

TEST(PropertyList, ReadFileReportsMissingFiles) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/orvo-plist-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/Info.plist";

    Expected<Value> missing = PropertyList::readFile(path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), PropertyList::kFileReadNoSuchFileError);
    // The error has to name the file that was asked for, not just say that one is missing.
    EXPECT_EQ(missing.error().userInfo()[Error::kFilePathKey].stringValue(), path);

    Data data = *PropertyList::encode(sample(), Format::Binary);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    // Closing flushes the buffered bytes; reading the file before that could find it incomplete.
    std::fclose(file);
    Expected<Value> read = PropertyList::readFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, sample());

    // The file goes first, because rmdir removes only empty folders.
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
} // namespace fnd
