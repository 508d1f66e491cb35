/*
 * Exercises KeyedArchive from both sides: values and objects are archived and read back, and
 * archives built by hand are fed straight to the reader. The hand-built ones come from small
 * helpers that assemble a property list with its object table and then encode it as binary, so a
 * test can lay out references the encoder would not choose itself. Device stands in for a
 * registered class with its own fields, and the fixture registers it before the tests run. The
 * rejection tests cover classes the call did not allow, classes with no registration, and graphs
 * that are malformed, cyclic, too deep or too large once unfolded.
 */
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>

namespace fnd {
namespace {

// A reference is a dictionary with the single key kUidKey, whose integer is a position in
// "$objects". Nothing checks the index here, so tests can also point outside the table.
Value uid(int64_t index) {
    return Value{{PropertyList::kUidKey, Value(index)}};
}

// Dereferences the encoder's result without checking it, so the list passed in has to be encodable
// even when it makes a bad archive.
Data binary(const Value& plist) {
    return *PropertyList::encode(plist, PropertyList::Format::Binary);
}

// Wraps an object table in the outer keys of an archive. The root defaults to 1 because slot 0
// holds "$null" in the tables built here; another index lets a test aim the root elsewhere.
Value archiveOf(Array objects, int64_t root = 1) {
    return Value{{"$archiver", Value("NSKeyedArchiver")},
                 {"$version", Value(100000)},
                 {"$objects", Value(std::move(objects))},
                 {"$top", Value{{"root", uid(root)}}}};
}

// Builds the entry that an object's "$class" reference points to. "$classes" runs from the class
// itself up to NSObject, so "NSArray" alone gives the chain NSArray, NSObject.
Value classDescription(const char* name, const char* superclass = nullptr) {
    Array chain{Value(name)};
    if (superclass) {
        chain.emplace_back(superclass);
    }
    chain.emplace_back("NSObject");
    return Value{{"$classname", Value(name)}, {"$classes", Value(chain)}};
}

// A registered class with one field of each kind the coder handles: object, integer, double, bool,
// a free-form value and a nested object of its own type. The keys in encode and decode have to
// match, since fields are found by name and a misspelt one would read as missing.
class Device : public KeyedArchive::Codable {
public:
    std::string peer;
    int64_t version = 0;
    double rate = 0;
    bool paired = false;
    Value extras;
    std::shared_ptr<Device> companion;

    std::string archiveClassName() const override { return "LTDevice"; }
    void encode(KeyedArchive::Encoder& coder) const override {
        coder.encodeObject("peer", Value(peer));
        coder.encodeInt("version", version);
        coder.encodeDouble("rate", rate);
        coder.encodeBool("paired", paired);
        // This key starts with a dollar sign, like the archive's own "$class", so the round trip
        // also covers field names in that style.
        coder.encodeObject("$extras", extras);
        // Passes a raw pointer that may be null; a device without a companion reads back with a
        // null one.
        coder.encodeObject("companion", companion.get());
    }
    static std::shared_ptr<Device> decode(KeyedArchive::Decoder& decoder) {
        auto device = std::make_shared<Device>();
        // The value is held in a local so that the string reached through asString stays alive
        // while it is copied.
        const Value peer = decoder.decodeObject("peer");
        // The peer is the one required field. A missing one reads as null, which is not a string,
        // and the nullptr returned here fails the whole read instead of giving a half-filled
        // device.
        if (!peer.isString()) {
            return nullptr;
        }
        device->peer = *peer.asString();
        device->version = decoder.decodeInt("version");
        device->rate = decoder.decodeDouble("rate");
        device->paired = decoder.decodeBool("paired");
        device->extras = decoder.decodeObject("$extras");
        // Reading the companion calls this decode function again for the nested object, so a chain
        // of companions is followed until a null one.
        device->companion = decoder.decodeObjectOfClass<Device>("companion");
        return device;
    }
};

class KeyedArchiveTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Both writing and reading a Device depend on
    // this registration, which goes through a static function and is not tied to one fixture
    // object.
    static void SetUpTestSuite() { KeyedArchive::registerClass<Device>("LTDevice"); }
};

// The list repeats "a" and holds a null, an empty array and an empty dictionary, cases where
// sharing or null handling could lose an item. The fractions -2.5 and .125 are exact in binary, so
// plain equality works after the trip.
TEST_F(KeyedArchiveTest, PlainValuesRoundTripInThePlatformStructure) {
    const Value value{
        {"MediaId", Value("identifier-1")},
        {"MediaSource", Value(0)},
        {"Gain", Value(-2.5)},
        {"On", Value(true)},
        {"Text", Value("Ünïcødé ☃ $null")},
        {"Added", Value(Date(757382400.125))},
        {"Token", Value(Data{0, 1, 2, 255})},
        {"List", Value(Array{Value("a"), Value("a"), Value(), Value(Array{}), Value::dictionary()})},
    };
    Expected<Data> data = KeyedArchive::archivedData(value);
    ASSERT_TRUE(data.ok()) << data.error().localizedDescription();

    // Decodes the same bytes as an ordinary property list, to check the layout itself and not just
    // that the reader agrees with the writer.
    const Value plist = *PropertyList::decode(*data);
    EXPECT_EQ(plist["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(plist["$version"], Value(100000));
    EXPECT_EQ(plist["$objects"][0], Value("$null"));
    EXPECT_EQ(plist["$top"]["root"], uid(1));
    const Value& root = plist["$objects"][1];
    // Follows the class reference by hand: the integer inside root's "$class" picks the entry of
    // "$objects" whose "$classname" is compared.
    EXPECT_EQ(plist["$objects"][static_cast<size_t>(root["$class"][PropertyList::kUidKey].intValue())]["$classname"],
              Value("NSDictionary"));
    EXPECT_EQ(root["NS.keys"].size(), 8u);

    Expected<Value> back = KeyedArchive::unarchivedValue(*data);
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    EXPECT_EQ(*back, value);

    // Roots that are not dictionaries: a null, a bare string that needs no class description, and
    // an array.
    for (const Value& single : {Value(), Value("only"), Value(Array{Value(1), Value(2)})}) {
        Expected<Value> again = KeyedArchive::unarchivedValue(*KeyedArchive::archivedData(single));
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, single);
    }
}

// Table positions matter when editing the XML: 0 is "$null", 1 the root, 2 to 4 its keys, 5 the
// array, 6 and 7 its strings, 9 the date and 11 the number. Class descriptions sit at 8, 10, 12
// and 13, some after the objects that use them, so inserting an entry shifts every later
// reference.
TEST_F(KeyedArchiveTest, ReadsArchivesAsThePlatformWritesThem) {
    // A mutable dictionary holding a mutable array, a mutable string, a date, data and a number, in XML form.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>$archiver</key>
	<string>NSKeyedArchiver</string>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>12</integer></dict>
			<key>NS.keys</key>
			<array>
				<dict><key>CF$UID</key><integer>2</integer></dict>
				<dict><key>CF$UID</key><integer>3</integer></dict>
				<dict><key>CF$UID</key><integer>4</integer></dict>
			</array>
			<key>NS.objects</key>
			<array>
				<dict><key>CF$UID</key><integer>5</integer></dict>
				<dict><key>CF$UID</key><integer>9</integer></dict>
				<dict><key>CF$UID</key><integer>11</integer></dict>
			</array>
		</dict>
		<string>Order</string>
		<string>Added</string>
		<string>Count</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>8</integer></dict>
			<key>NS.objects</key>
			<array>
				<dict><key>CF$UID</key><integer>6</integer></dict>
				<dict><key>CF$UID</key><integer>7</integer></dict>
			</array>
		</dict>
		<string>Profile_01</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>13</integer></dict>
			<key>NS.string</key>
			<string>TempProfile</string>
		</dict>
		<dict>
			<key>$classname</key>
			<string>NSMutableArray</string>
			<key>$classes</key>
			<array><string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array>
		</dict>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>10</integer></dict>
			<key>NS.time</key>
			<real>86400.5</real>
		</dict>
		<dict>
			<key>$classname</key>
			<string>NSDate</string>
			<key>$classes</key>
			<array><string>NSDate</string><string>NSObject</string></array>
		</dict>
		<integer>31</integer>
		<dict>
			<key>$classname</key>
			<string>NSMutableDictionary</string>
			<key>$classes</key>
			<array><string>NSMutableDictionary</string><string>NSDictionary</string><string>NSObject</string></array>
		</dict>
		<dict>
			<key>$classname</key>
			<string>NSMutableString</string>
			<key>$classes</key>
			<array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array>
		</dict>
	</array>
	<key>$top</key>
	<dict>
		<key>root</key>
		<dict><key>CF$UID</key><integer>1</integer></dict>
	</dict>
	<key>$version</key>
	<integer>100000</integer>
</dict>
</plist>
)";
    Expected<Value> value = KeyedArchive::unarchivedValue(Data(xml.begin(), xml.end()));
    ASSERT_TRUE(value.ok()) << value.error().localizedDescription();
    // Keys and objects pair up by position: 2, 3 and 4 go with 5, 9 and 11. The mutable string at
    // 7 is expected as an ordinary string value.
    const Value expected{{"Order", Value(Array{Value("Profile_01"), Value("TempProfile")})},
                         {"Added", Value(Date(86400.5))},
                         {"Count", Value(31)}};
    EXPECT_EQ(*value, expected);
}

TEST_F(KeyedArchiveTest, RegisteredClassesRoundTrip) {
    auto shared = std::make_shared<Device>();
    shared->peer = "companion";
    Device device;
    device.peer = "peer-1";
    device.version = -7;
    device.rate = 0.25;
    device.paired = true;
    device.extras = Value{{"a", Value(Array{Value(1)})}};
    device.companion = shared;
    shared->companion = nullptr;

    Expected<Data> data = KeyedArchive::archivedData(device);
    ASSERT_TRUE(data.ok()) << data.error().localizedDescription();
    Expected<std::shared_ptr<Device>> back = KeyedArchive::unarchivedObject<Device>(*data, {"LTDevice"});
    ASSERT_TRUE(back.ok()) << back.error().localizedDescription();
    // The first star opens the Expected and the second the shared pointer, so this reference is
    // valid only while back lives.
    const Device& d = **back;
    EXPECT_EQ(d.peer, "peer-1");
    EXPECT_EQ(d.version, -7);
    EXPECT_EQ(d.rate, 0.25);
    EXPECT_TRUE(d.paired);
    EXPECT_EQ(d.extras, device.extras);
    ASSERT_NE(d.companion, nullptr);
    EXPECT_EQ(d.companion->peer, "companion");
    EXPECT_EQ(d.companion->companion, nullptr);
}

TEST_F(KeyedArchiveTest, ClassesNotAllowedForTheCallAreRefused) {
    Device device;
    device.peer = "p";
    const Data data = *KeyedArchive::archivedData(device);
    // The same object table is read twice below, with and without "LTDevice" in the allowed list,
    // so the list alone decides the outcome. It has only a peer; the other fields read as zero,
    // false or null.
    const Value rootIsDevice = archiveOf(
        {Value("$null"), Value{{"$class", uid(2)}, {"peer", uid(3)}}, classDescription("LTDevice"), Value("p")});
    const Value unknownClass = archiveOf({Value("$null"), Value{{"$class", uid(2)}, {"NS.relative", uid(3)}},
                                          classDescription("NSURL"), Value("file:///etc/passwd")});
    const Value deviceInsideArray =
        archiveOf({Value("$null"), Value{{"$class", uid(2)}, {"NS.objects", Value(Array{uid(3)})}},
                   classDescription("NSArray"), Value{{"$class", uid(4)}}, classDescription("LTDevice")});

    EXPECT_FALSE(KeyedArchive::unarchivedValue(data).ok());
    EXPECT_FALSE(KeyedArchive::unarchivedObject(data, {"NSArray"}).ok());
    EXPECT_TRUE(KeyedArchive::unarchivedObject(binary(rootIsDevice), {"LTDevice"}).ok());
    EXPECT_FALSE(KeyedArchive::unarchivedObject(binary(rootIsDevice), {}).ok());
    // Naming a class in the call is not enough: NSURL is on the list but has no decode function
    // registered here.
    EXPECT_FALSE(KeyedArchive::unarchivedObject(binary(unknownClass), {"NSURL"}).ok());
    Expected<Value> refused = KeyedArchive::unarchivedValue(binary(deviceInsideArray));
    ASSERT_FALSE(refused.ok());
    // The inner device also lacks its peer, so looking for the class name in the message shows
    // that the class was the reason for refusal.
    EXPECT_NE(refused.error().localizedDescription().find("'LTDevice'"), std::string::npos);
    EXPECT_EQ(refused.error().code(), KeyedArchive::kReadCorruptError);
}

TEST_F(KeyedArchiveTest, UnregisteredClassesDoNotArchive) {
    // Its overrides are private, yet calls through Codable reach them, because access is checked
    // against the base class.
    class Stranger : public KeyedArchive::Codable {
        std::string archiveClassName() const override { return "Stranger"; }
        void encode(KeyedArchive::Encoder&) const override {}
    };
    Expected<Data> data = KeyedArchive::archivedData(Stranger());
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code(), KeyedArchive::kInvalidValueError);
}

TEST_F(KeyedArchiveTest, DamagedArchivesAreErrors) {
    const Value arrayClass = classDescription("NSArray");
    Array chain{Value("$null")};
    // Six hundred arrays, each holding the next and the last one empty, with their shared class at
    // 601. Every reference is in range and there is no cycle, so what remains is the depth, beyond
    // kMaximumDepth of 512.
    for (int i = 1; i <= 600; ++i) {
        chain.push_back(Value{{"$class", uid(601)}, {"NS.objects", Value(i < 600 ? Array{uid(i + 1)} : Array{})}});
    }
    chain.push_back(arrayClass);
    Array fanOut{Value("$null")};
    // Twelve levels of sixteen references each would unfold into 16^12, or 2^48, nulls, although
    // the nesting is far below the depth limit.
    for (int i = 1; i <= 12; ++i) {
        fanOut.push_back(Value{{"$class", uid(13)}, {"NS.objects", Value(Array(16, uid(i < 12 ? i + 1 : 0)))}});
    }
    fanOut.push_back(arrayClass);
    // Under a kilobyte that unfolds into about a million values.
    Array smallFanOut{Value("$null")};
    // Ten levels, with four references in each but the last, give 4^9 = 262,144 paths to the empty
    // tenth array.
    for (int i = 1; i <= 10; ++i) {
        smallFanOut.push_back(
            Value{{"$class", uid(11)}, {"NS.objects", Value(i < 10 ? Array(4, uid(i + 1)) : Array{})}});
    }
    smallFanOut.push_back(arrayClass);

    const struct {
        const char* name;
        Data data;
    } cases[] = {
        {"random bytes", Data{0x13, 0x37, 0x00, 0xfe, 0x42}},
        {"plain property list", binary(Value{{"a", Value(1)}})},
        {"missing root", binary(Value{{"$archiver", Value("NSKeyedArchiver")},
                                      {"$version", Value(100000)},
                                      {"$objects", Value(Array{Value("$null")})}})},
        {"reference out of range", binary(archiveOf({Value("$null")}, 5))},
        {"contains itself",
         binary(
             archiveOf({Value("$null"), Value{{"$class", uid(2)}, {"NS.objects", Value(Array{uid(1)})}}, arrayClass}))},
        {"key not a string",
         binary(archiveOf(
             {Value("$null"),
              Value{{"$class", uid(2)}, {"NS.keys", Value(Array{uid(3)})}, {"NS.objects", Value(Array{uid(3)})}},
              classDescription("NSDictionary"), Value(4)}))},
        {"no class description", binary(archiveOf({Value("$null"), Value{{"NS.objects", Value(Array{})}}}))},
        {"nested too deeply", binary(archiveOf(chain))},
        {"unfolds too far", binary(archiveOf(fanOut))},
        {"unfolds far past its size", binary(archiveOf(smallFanOut))},
    };
    for (const auto& c : cases) {
        Expected<Value> value = KeyedArchive::unarchivedValue(c.data);
        EXPECT_FALSE(value.ok()) << c.name;
        // The failure above does not stop the loop, so error() is read only when there is one.
        if (!value.ok()) {
            EXPECT_EQ(value.error().domain(), KeyedArchive::kErrorDomain) << c.name;
        }
    }
}

// The counterpart to the fan-out cases: 5000 items come from 5000 references in a single list, so
// the result grows in step with the archive and must be accepted.
TEST_F(KeyedArchiveTest, SharingWithinTheArchivesSizeUnfolds) {
    // One string referred to by every item of a long list: a real archive's sharing, well inside its budget.
    const Array objects{Value("$null"),
                        Value{{"$class", uid(3)}, {"NS.objects", Value(Array(5000, uid(2)))}},
                        Value("shared"), classDescription("NSArray")};
    const Data data = binary(archiveOf(objects));
    Expected<Value> value = KeyedArchive::unarchivedValue(data);
    ASSERT_TRUE(value.ok());
    ASSERT_NE(value->asArray(), nullptr);
    EXPECT_EQ(value->asArray()->size(), 5000U);
}

} // namespace
} // namespace fnd
