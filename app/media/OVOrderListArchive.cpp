/*
 * Encodes identifier lists and record lists straight into binary property-list keyed archives, and
 * decodes such bytes again. Encoding takes two passes: the first numbers the archive's objects and
 * links them by index, the second emits them through Writer, whose reference width depends on the
 * object count worked out in between. Decoding uses Reader to pick out a candidate list with
 * bounds checks but little checking of names or classes. The candidate is then encoded again and
 * accepted only if the bytes match exactly, so writer and reader depend on the same layout.
 * Whatever fails yields none, leaving the caller to use its general path.
 */
#include "app/media/OVOrderListArchive.h"

#include "app/media/OVOrderList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

// The layout mirrors the general writers: the keyed archiver numbers its objects as it meets them ("$null" first,
// then the root, each container before what it holds, equal strings and numbers once, a class where it is first
// needed), and the binary property-list writer puts every object's children before it, writes each dictionary's
// keys anew and lists a dictionary's entries in key order.
namespace {

using Records = std::vector<OVMixedSourceRecord>;

constexpr const char* kMagic = "bplist00";
constexpr size_t kHeaderBytes = 8;
constexpr size_t kTrailerBytes = 32;
constexpr int64_t kArchiveVersion = 100000;
// The general reader's limit on how many values an archive may unfold into (see KeyedArchive).
constexpr uint64_t kUnfoldCeiling = uint64_t{1} << 20;
// The floor decides while the larger of byte count and object count is below 64, as 64 * 64 =
// 4096. The ceiling of 1048576 is reached at 16384.
constexpr uint64_t kUnfoldFloor = 4096;
constexpr uint64_t kUnfoldPerByte = 64;
// What one object of the keyed archive takes in the property list.
constexpr uint64_t kArchiveFrameObjects = 11;
// Three key strings, five UIDs, two arrays and the dictionary itself, as encode() emits them for
// one record. These counts must change together with the emitting code.
constexpr uint64_t kRecordObjects = 11;
// Two key strings, the class name twice, "NSObject", the array of names and the dictionary.
constexpr uint64_t kClassObjects = 7;
// Two key strings, the class UID, the array and the dictionary; the entries add one UID apiece.
constexpr uint64_t kRootObjectsBesidesEntries = 5;
// Values a record unfolds into: itself, two keys and two values.
constexpr uint64_t kRecordUnfolds = 5;

// Gives the narrowest of the widths 1, 2, 4 and 8 that holds the value: 255 takes one byte, 256
// two and 65536 four.
size_t bytesFor(uint64_t largest) {
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFFull ? 4 : 8;
}

// Widths below 8 are zero-extended. The size must not exceed 8, or the leading bytes would be
// shifted out.
uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// One object of the keyed archive.
struct Keyed {
    enum class Kind : uint8_t { Null, Text, Number, Record, Root, Class };
    Kind kind = Kind::Null;
    // Borrowed from the caller's list or from a literal, so those strings must outlive the
    // encoding.
    std::string_view text;
    int64_t number = 0;
    // Record: class, "MediaId", "MediaSource", the identifier, the source. Root: class.
    uint64_t refs[5] = {};

    static Keyed of(Kind kind, std::string_view text = {}, int64_t number = 0) {
        Keyed object;
        object.kind = kind;
        object.text = text;
        object.number = number;
        return object;
    }
};

// Appends property-list objects to one buffer. The methods that add an object return its index,
// which later containers use as a reference; children therefore have to be written before their
// container. Nothing is merged here: writing the same string twice gives two objects.
class Writer {
public:
    // The final object count is needed up front because containers write references before the
    // total is reached. 256 objects have 255 as highest index and fit one-byte references; 257
    // need two bytes.
    Writer(size_t objects, size_t bytesHint) : refSize_(bytesFor(objects == 0 ? 0 : objects - 1)) {
        out_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        out_.reserve(bytesHint);
        offsets_.reserve(objects);
    }

    // Writes the bytes as an ASCII string object, so the text must have passed plainText() or be
    // an ASCII literal.
    uint64_t string(std::string_view text) {
        begin();
        marker(0x5, text.size());
        out_.insert(out_.end(), text.begin(), text.end());
        return last();
    }

    uint64_t integer(int64_t value) {
        begin();
        // Negative numbers take the full eight bytes in two's complement, because the shorter
        // widths are read back as unsigned.
        if (value < 0) {
            out_.push_back(0x13);
            bigEndian(static_cast<uint64_t>(value), 8);
        } else {
            unsignedInteger(static_cast<uint64_t>(value));
        }
        return last();
    }

    uint64_t uid(uint64_t value) {
        const size_t width = bytesFor(value);
        begin();
        // The low half of the marker holds the width minus one, unlike integers, which store the
        // width's logarithm. UID 300 becomes 0x81 0x01 0x2C.
        out_.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
        bigEndian(value, width);
        return last();
    }

    uint64_t array(const uint64_t* refs, size_t count) {
        begin();
        marker(0xA, count);
        for (size_t k = 0; k < count; ++k) {
            bigEndian(refs[k], refSize_);
        }
        return last();
    }

    uint64_t array(std::initializer_list<uint64_t> refs) { return array(refs.begin(), refs.size()); }

    // All key references come first, then all value references, and the marker counts pairs. Both
    // lists must therefore have the same length and matching order.
    uint64_t dictionary(std::initializer_list<uint64_t> keys, std::initializer_list<uint64_t> values) {
        begin();
        marker(0xD, keys.size());
        for (uint64_t ref : keys) {
            bigEndian(ref, refSize_);
        }
        for (uint64_t ref : values) {
            bigEndian(ref, refSize_);
        }
        return last();
    }

    size_t objects() const { return offsets_.size(); }

    fnd::Data finish(uint64_t top) {
        // Taken before the table is appended, since the trailer must point at the table's start.
        // Offsets only grow, so the last one decides the width for the whole table.
        const uint64_t tableOffset = out_.size();
        const size_t offsetSize = bytesFor(offsets_.empty() ? 0 : offsets_.back());
        for (uint64_t offset : offsets_) {
            bigEndian(offset, offsetSize);
        }
        // The trailer adds up to the 32 bytes that Reader expects: six zeros, two widths and three
        // eight-byte numbers. The buffer is then moved out, so the writer is not usable
        // afterwards.
        out_.insert(out_.end(), 6, 0);
        out_.push_back(static_cast<uint8_t>(offsetSize));
        out_.push_back(static_cast<uint8_t>(refSize_));
        bigEndian(offsets_.size(), 8);
        bigEndian(top, 8);
        bigEndian(tableOffset, 8);
        return std::move(out_);
    }

private:
    void begin() { offsets_.push_back(out_.size()); }
    uint64_t last() const { return offsets_.size() - 1; }

    void bigEndian(uint64_t value, size_t width) {
        for (size_t k = width; k-- > 0;) {
            out_.push_back(static_cast<uint8_t>(value >> (k * 8)));
        }
    }

    void unsignedInteger(uint64_t value) {
        const size_t width = bytesFor(value);
        // The low bits hold the base-two logarithm of the width. The archive version 100000 needs
        // four bytes and so gets the marker 0x12.
        out_.push_back(static_cast<uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        bigEndian(value, width);
    }

    void marker(uint8_t type, uint64_t count) {
        // Counts up to 14 fit into the marker itself. From 15 on the low half is 0x0F and an
        // integer object's bytes follow: a 20-character string starts with 0x5F 0x10 0x14.
        if (count < 15) {
            out_.push_back(static_cast<uint8_t>((type << 4) | count));
        } else {
            out_.push_back(static_cast<uint8_t>((type << 4) | 0x0F));
            unsignedInteger(count);
        }
    }

    size_t refSize_;
    fnd::Data out_;
    // Start of each object in the buffer; the position in this vector is the object's index.
    std::vector<uint64_t> offsets_;
};

// Writer has only the ASCII string form, so other text must go the general way. The cast is needed
// because char may be signed, which would make bytes from 0x80 up compare as negative. An empty
// string passes.
bool plainText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c != '\0' && static_cast<uint8_t>(c) < 0x80; });
}

// `identifierAt(i)` and `sourceAt(i)` give entry i; `records` whether they are records.
template <class IdentifierAt, class SourceAt>
std::optional<fnd::Data> encode(size_t count, bool records, IdentifierAt identifierAt, SourceAt sourceAt) {
    if (count > OVOrderList::kMaximumEntries) {
        return std::nullopt;
    }
    std::vector<Keyed> keyed;
    keyed.reserve(records ? 2 * count + 8 : count + 4);
    // The first two places are fixed: 0 is the null placeholder and 1 the root, which the
    // archive's "root" entry refers to by that number.
    keyed.push_back(Keyed::of(Keyed::Kind::Null, "$null"));
    keyed.push_back(Keyed::of(Keyed::Kind::Root));
    std::unordered_map<std::string_view, uint64_t> texts;
    std::unordered_map<int64_t, uint64_t> numbers;
    texts.reserve(count + 2);
    auto text = [&](std::string_view value) {
        // The size before the push is the index the new object will get. The placeholder at 0 is
        // not in this map, so an identifier spelled "$null" still gets an object of its own.
        auto [found, added] = texts.try_emplace(value, keyed.size());
        if (added) {
            keyed.push_back(Keyed::of(Keyed::Kind::Text, value));
        }
        return found->second;
    };
    auto number = [&](int64_t value) {
        auto [found, added] = numbers.try_emplace(value, keyed.size());
        if (added) {
            keyed.push_back(Keyed::of(Keyed::Kind::Number, {}, value));
        }
        return found->second;
    };
    std::vector<uint64_t> entries;
    entries.reserve(count);
    // Zero can mean "not numbered yet" because index 0 is taken by the placeholder.
    uint64_t dictionaryClass = 0;
    uint64_t bytesHint = 256;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view identifier = identifierAt(i);
        if (!plainText(identifier)) {
            return std::nullopt;
        }
        bytesHint += identifier.size() + 8;
        if (!records) {
            entries.push_back(text(identifier));
            continue;
        }
        // The record takes its number before its contents do, and is later reached by index
        // because the pushes in between may move the vector's storage.
        const uint64_t record = keyed.size();
        keyed.push_back(Keyed::of(Keyed::Kind::Record));
        // The order of these four calls fixes the numbering. For a first record {"x", 0}: record
        // 2, "MediaId" 3, "x" 4, "MediaSource" 5, the number 0 is 6, and the dictionary class 7. A
        // second record {"y", 0} adds just 8 for itself and 9 for "y".
        const uint64_t idKey = text(OVOrderList::kMediaIdKey);
        const uint64_t idValue = text(identifier);
        const uint64_t sourceKey = text(OVOrderList::kMediaSourceKey);
        const uint64_t sourceValue = number(sourceAt(i));
        if (dictionaryClass == 0) {
            dictionaryClass = keyed.size();
            keyed.push_back(Keyed::of(Keyed::Kind::Class, "NSDictionary"));
        }
        keyed[record].refs[0] = dictionaryClass;
        keyed[record].refs[1] = idKey;
        keyed[record].refs[2] = sourceKey;
        keyed[record].refs[3] = idValue;
        keyed[record].refs[4] = sourceValue;
        entries.push_back(record);
        bytesHint += 80;
    }
    // The root's class is numbered last, after all entries and what they hold. For an empty list
    // it lands at 2.
    keyed[1].refs[0] = keyed.size();
    keyed.push_back(Keyed::of(Keyed::Kind::Class, "NSArray"));

    // Predicts how many property-list objects the second pass emits. For the identifiers "a" and
    // "b": 11 for the frame, 1 for the placeholder, 7 for the root, 2 for the texts and 7 for the
    // class, 28 in all.
    uint64_t objects = kArchiveFrameObjects;
    for (const Keyed& object : keyed) {
        switch (object.kind) {
        case Keyed::Kind::Record:
            objects += kRecordObjects;
            break;
        case Keyed::Kind::Root:
            objects += count + kRootObjectsBesidesEntries;
            break;
        case Keyed::Kind::Class:
            objects += kClassObjects;
            break;
        default:
            objects += 1;
            break;
        }
    }

    // The second argument only sizes the buffer; a poor estimate costs reallocation, not
    // correctness.
    Writer out(objects, bytesHint + objects * 4);
    const uint64_t archiverKey = out.string("$archiver");
    const uint64_t objectsKey = out.string("$objects");
    const uint64_t topKey = out.string("$top");
    const uint64_t versionKey = out.string("$version");
    const uint64_t archiver = out.string("NSKeyedArchiver");
    // Maps a keyed object's number to the index of its property-list object. One push per keyed
    // object, in order, keeps the two in step.
    std::vector<uint64_t> elements;
    elements.reserve(keyed.size());
    std::vector<uint64_t> rootRefs;
    for (const Keyed& object : keyed) {
        switch (object.kind) {
        case Keyed::Kind::Null:
        case Keyed::Kind::Text:
            elements.push_back(out.string(object.text));
            break;
        case Keyed::Kind::Number:
            elements.push_back(out.integer(object.number));
            break;
        // Each call appends an object and takes the next index, so reordering these statements
        // changes the bytes. The UIDs carry keyed numbers, while the arrays and the dictionary
        // carry property-list indexes; mixing the two would still compile.
        case Keyed::Kind::Record: {
            const uint64_t classKey = out.string("$class");
            const uint64_t keysKey = out.string("NS.keys");
            const uint64_t valuesKey = out.string("NS.objects");
            const uint64_t type = out.uid(object.refs[0]);
            const uint64_t idKey = out.uid(object.refs[1]);
            const uint64_t sourceKey = out.uid(object.refs[2]);
            const uint64_t keys = out.array({idKey, sourceKey});
            const uint64_t idValue = out.uid(object.refs[3]);
            const uint64_t sourceValue = out.uid(object.refs[4]);
            const uint64_t values = out.array({idValue, sourceValue});
            elements.push_back(out.dictionary({classKey, keysKey, valuesKey}, {type, keys, values}));
            break;
        }
        case Keyed::Kind::Root: {
            const uint64_t classKey = out.string("$class");
            const uint64_t valuesKey = out.string("NS.objects");
            const uint64_t type = out.uid(object.refs[0]);
            rootRefs.resize(entries.size());
            for (size_t k = 0; k < entries.size(); ++k) {
                // Entries with equal identifiers share one keyed text but still get a UID object
                // apiece, which is why the count above adds `count` and not the number of distinct
                // texts.
                rootRefs[k] = out.uid(entries[k]);
            }
            const uint64_t values = out.array(rootRefs.data(), rootRefs.size());
            elements.push_back(out.dictionary({classKey, valuesKey}, {type, values}));
            break;
        }
        case Keyed::Kind::Class: {
            const uint64_t classesKey = out.string("$classes");
            const uint64_t nameKey = out.string("$classname");
            const uint64_t name = out.string(object.text);
            const uint64_t base = out.string("NSObject");
            const uint64_t classes = out.array({name, base});
            // The name is written a second time on purpose, as the value of "$classname"; sharing
            // the first one would change both the bytes and the object count.
            const uint64_t className = out.string(object.text);
            elements.push_back(out.dictionary({classesKey, nameKey}, {classes, className}));
            break;
        }
        }
    }
    const uint64_t allObjects = out.array(elements.data(), elements.size());
    const uint64_t rootKey = out.string("root");
    const uint64_t rootRef = out.uid(1);
    const uint64_t top = out.dictionary({rootKey}, {rootRef});
    const uint64_t version = out.integer(kArchiveVersion);
    const uint64_t archive =
        out.dictionary({archiverKey, objectsKey, topKey, versionKey}, {archiver, allObjects, top, version});
    if (out.objects() != objects) {
        // The count fixes the width of every reference: a layout that disagrees with it must not be written.
        return std::nullopt;
    }
    return out.finish(archive);
}

// Reads objects of a binary property list by index, every read checked against the file's bounds. Only the kinds
// the order list's layout uses are read; anything else fails the read.
class Reader {
public:
    // Keeps a pointer, not a copy: the bytes must outlive the reader and the string views it hands
    // out.
    Reader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

    // Must succeed before any other method is used, because they rely on the widths and table
    // bounds checked here.
    bool open(uint64_t& top) {
        if (size_ < kHeaderBytes + kTrailerBytes || std::memcmp(p_, kMagic, kHeaderBytes) != 0) {
            return false;
        }
        const uint8_t* trailer = p_ + size_ - kTrailerBytes;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = readBigEndian(trailer + 8, 8);
        top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const uint64_t tableSpace = size_ - kTrailerBytes;
        // The order matters: the width is known to be nonzero before it divides, and the table
        // offset is known to be within the space before it is subtracted. Dividing the space,
        // rather than multiplying the count, keeps a huge count from overflowing.
        return offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8 && count_ != 0 && top < count_ &&
               tableOffset_ >= kHeaderBytes && tableOffset_ <= tableSpace &&
               count_ <= (tableSpace - tableOffset_) / offsetSize_;
    }

    // `at` is the offset of the first reference. `count` is the number of entries, which for a
    // dictionary means pairs, so 2 * count references follow.
    struct Container {
        uint64_t at = 0;
        uint64_t count = 0;
    };

    std::optional<Container> array(uint64_t index) const { return container(index, 0xA, 1); }
    std::optional<Container> dictionary(uint64_t index) const { return container(index, 0xD, 2); }

    // Makes no check of its own: `k` must be below the count, or below twice the count for a
    // dictionary. The index it returns is untrusted until header() has checked it.
    uint64_t ref(const Container& container, uint64_t k) const {
        return readBigEndian(p_ + container.at + k * refSize_, refSize_);
    }

    std::optional<std::string_view> string(uint64_t index) const {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        // header() leaves `at` no further than the table's start, so the subtraction cannot wrap.
        if (!header(index, type, count, at) || type != 0x5 || count > tableOffset_ - at) {
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(p_ + at), count);
    }

    std::optional<int64_t> integer(uint64_t index) const {
        uint8_t type = 0;
        uint64_t low = 0;
        uint64_t at = 0;
        // The low half is an exponent here, so 0 to 3 mean 1, 2, 4 or 8 bytes and anything wider
        // is refused. Just the eight-byte form can come out negative.
        if (!header(index, type, low, at) || type != 0x1 || low > 3) {
            return std::nullopt;
        }
        const uint64_t width = uint64_t{1} << low;
        if (width > tableOffset_ - at) {
            return std::nullopt;
        }
        return static_cast<int64_t>(readBigEndian(p_ + at, width));
    }

    std::optional<uint64_t> uid(uint64_t index) const {
        uint8_t type = 0;
        uint64_t low = 0;
        uint64_t at = 0;
        if (!header(index, type, low, at) || type != 0x8 || low > 7 || low + 1 > tableOffset_ - at) {
            return std::nullopt;
        }
        return readBigEndian(p_ + at, low + 1);
    }

    // The value under `key` in a dictionary.
    std::optional<uint64_t> value(const Container& dictionary, std::string_view key) const {
        for (uint64_t k = 0; k < dictionary.count; ++k) {
            // A key that is not a readable string gives an empty optional, which compares unequal
            // to any text and is passed over. The first match wins.
            if (string(ref(dictionary, k)) == key) {
                // Values follow after all the keys: with four pairs, the value of key 1 is
                // reference 5.
                return ref(dictionary, dictionary.count + k);
            }
        }
        return std::nullopt;
    }

    bool isString(uint64_t index) const { return typeOf(index) == 0x5; }
    bool isDictionary(uint64_t index) const { return typeOf(index) == 0xD; }

private:
    // Finds an object through the offset table and splits its marker. On success `at` is the first
    // byte after the marker and any long count, and `count` is the raw low half unless a long
    // count replaced it. Whether the payload itself fits is left to the caller.
    bool header(uint64_t index, uint8_t& type, uint64_t& count, uint64_t& at) const {
        if (index >= count_) {
            return false;
        }
        const uint64_t offset = readBigEndian(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < kHeaderBytes || offset >= tableOffset_) {
            return false;
        }
        const uint8_t marker = p_[offset];
        type = marker >> 4;
        count = marker & 0x0F;
        at = offset + 1;
        // Only strings, arrays and dictionaries use 0x0F as a sign that an integer with the count
        // follows. The bytes 0xAF 0x10 0x64 give an array of 100 whose references start three
        // bytes after the object's offset.
        if (count == 0x0F && (type == 0x5 || type == 0xA || type == 0xD)) {
            if (at >= tableOffset_ || (p_[at] >> 4) != 0x1) {
                return false;
            }
            const size_t width = size_t{1} << (p_[at] & 0x0F);
            if (width > 8 || at + 1 + width > tableOffset_) {
                return false;
            }
            count = readBigEndian(p_ + at + 1, width);
            at += 1 + width;
        }
        return true;
    }

    uint8_t typeOf(uint64_t index) const {
        uint8_t type = 0xFF;
        uint64_t count = 0;
        uint64_t at = 0;
        // Real types fit in four bits, so 0xFF cannot match one.
        return header(index, type, count, at) ? type : 0xFF;
    }

    std::optional<Container> container(uint64_t index, uint8_t wanted, uint64_t perEntry) const {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        // Dividing the remaining space by the reference width and the references per entry avoids
        // a product that could overflow. Once this holds, ref() stays before the offset table.
        if (!header(index, type, count, at) || type != wanted || count > (tableOffset_ - at) / refSize_ / perEntry) {
            return std::nullopt;
        }
        return Container{at, count};
    }

    const uint8_t* p_;
    size_t size_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t tableOffset_ = 0;
};

// A candidate list read from the layout; whether it is the real answer is for the caller to check.
std::optional<OVOrderListArchive::List> candidate(const Reader& in, uint64_t top, uint64_t& archiveObjects) {
    const std::optional<Reader::Container> archive = in.dictionary(top);
    if (!archive) {
        return std::nullopt;
    }
    const std::optional<uint64_t> objectsAt = in.value(*archive, "$objects");
    const std::optional<uint64_t> topAt = in.value(*archive, "$top");
    const std::optional<Reader::Container> objects = objectsAt ? in.array(*objectsAt) : std::nullopt;
    const std::optional<Reader::Container> rootHolder = topAt ? in.dictionary(*topAt) : std::nullopt;
    if (!objects || !rootHolder) {
        return std::nullopt;
    }
    // Handed back because the unfold limit in read() depends on it as well as on the byte count.
    archiveObjects = objects->count;
    const std::optional<uint64_t> rootRefAt = in.value(*rootHolder, "root");
    const std::optional<uint64_t> root = rootRefAt ? in.uid(*rootRefAt) : std::nullopt;
    if (!root || *root >= objects->count) {
        return std::nullopt;
    }
    // Translates a keyed number into a property-list index. It does not check its argument, so a
    // UID has to be compared with the object count first.
    auto object = [&](uint64_t uid) { return in.ref(*objects, uid); };
    const std::optional<Reader::Container> rootObject = in.dictionary(object(*root));
    const std::optional<uint64_t> entriesAt = rootObject ? in.value(*rootObject, "NS.objects") : std::nullopt;
    const std::optional<Reader::Container> entries = entriesAt ? in.array(*entriesAt) : std::nullopt;
    // Checked before the reserve below, so an oversized list is turned away without allocating for
    // it.
    if (!entries || entries->count > OVOrderList::kMaximumEntries) {
        return std::nullopt;
    }
    OVOrderListArchive::List list;
    list.entries.reserve(entries->count);
    for (uint64_t k = 0; k < entries->count; ++k) {
        const std::optional<uint64_t> uid = in.uid(in.ref(*entries, k));
        if (!uid || *uid >= objects->count) {
            return std::nullopt;
        }
        const uint64_t entry = object(*uid);
        // The first entry decides the kind for the whole list; a later entry of the other kind
        // fails its read and rejects the list. An empty list keeps the flag's default, and both
        // kinds encode to the same bytes then.
        if (k == 0) {
            list.records = in.isDictionary(entry);
        }
        if (!list.records) {
            std::optional<std::string_view> identifier = in.string(entry);
            if (!identifier) {
                return std::nullopt;
            }
            list.entries.push_back({std::string(*identifier), 0});
            continue;
        }
        const std::optional<Reader::Container> record = in.dictionary(entry);
        const std::optional<uint64_t> valuesAt = record ? in.value(*record, "NS.objects") : std::nullopt;
        const std::optional<Reader::Container> values = valuesAt ? in.array(*valuesAt) : std::nullopt;
        // The two values are taken by position, identifier first. Neither the key names nor the
        // class is looked at here; a record that differs in them is caught when read() compares
        // the bytes.
        if (!values || values->count != 2) {
            return std::nullopt;
        }
        const std::optional<uint64_t> idUid = in.uid(in.ref(*values, 0));
        const std::optional<uint64_t> sourceUid = in.uid(in.ref(*values, 1));
        if (!idUid || !sourceUid || *idUid >= objects->count || *sourceUid >= objects->count) {
            return std::nullopt;
        }
        const std::optional<std::string_view> identifier = in.string(object(*idUid));
        const std::optional<int64_t> source = in.integer(object(*sourceUid));
        if (!identifier || !source) {
            return std::nullopt;
        }
        list.entries.push_back({std::string(*identifier), *source});
    }
    return list;
}

} // namespace

std::optional<fnd::Data> OVOrderListArchive::write(const std::vector<std::string>& identifiers) {
    // The source callback only fills the parameter: encode() does not call it for an identifier
    // list.
    return encode(
        identifiers.size(), false, [&](size_t i) -> std::string_view { return identifiers[i]; },
        [](size_t) { return int64_t{0}; });
}

std::optional<fnd::Data> OVOrderListArchive::write(const std::vector<OVMixedSourceRecord>& records) {
    return encode(
        records.size(), true, [&](size_t i) -> std::string_view { return records[i].mediaId; },
        [&](size_t i) { return records[i].mediaSource; });
}

// Goes from cheap to costly checks: the trailer, the candidate, its unfolded size, then a full
// encoding. None means the direct path does not apply, not that the bytes are unreadable.
std::optional<OVOrderListArchive::List> OVOrderListArchive::read(const fnd::Data& bytes) {
    Reader in(bytes.data(), bytes.size());
    uint64_t top = 0;
    if (!in.open(top)) {
        return std::nullopt;
    }
    uint64_t archiveObjects = 0;
    std::optional<List> list = candidate(in, top, archiveObjects);
    if (!list) {
        return std::nullopt;
    }
    // The general reader refuses an archive that unfolds into more values than its size allows; such a list is
    // left to it, so that it is refused there.
    const uint64_t unfoldLimit = std::min(
        kUnfoldCeiling, std::max(kUnfoldFloor, kUnfoldPerByte * std::max<uint64_t>(bytes.size(), archiveObjects)));
    // One for the array plus its entries. At five values per record, 209715 records reach the
    // ceiling of 1048576 exactly; a longer record list is refused here even though it is under the
    // entry limit.
    const uint64_t unfolds = 1 + list->entries.size() * (list->records ? kRecordUnfolds : 1);
    if (unfolds > unfoldLimit) {
        return std::nullopt;
    }
    // Only bytes that the writer gives back unchanged are known to read the same here as in the general reader.
    const std::vector<OVMixedSourceRecord>& entries = list->entries;
    const std::optional<fnd::Data> written = encode(
        entries.size(), list->records, [&](size_t i) -> std::string_view { return entries[i].mediaId; },
        [&](size_t i) { return entries[i].mediaSource; });
    // This comparison covers what the candidate did not check, such as class names, key names,
    // numbering and stray bytes. Any change to encode()'s layout therefore also changes which
    // stored archives are accepted here.
    if (!written || *written != bytes) {
        return std::nullopt;
    }
    return list;
}
