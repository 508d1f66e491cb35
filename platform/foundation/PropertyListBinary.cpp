// The binary property-list form: a two-pass reader that refuses cycles and runaway sharing, and a writer that
// lists children before their containers.
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace fnd {

using propertylist::readError;
using propertylist::nextCodePoint;
using propertylist::appendUtf8;
using propertylist::isUidReference;

namespace {

// ---- Binary format ----

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    // The bytes 01 2C give 300. Callers check the bounds and keep size at 8 or less, since further
    // bytes would push the first ones out of the result.
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// The bits are assembled as an integer first, so the result does not depend on the byte order of
// the machine.
double readDouble(const uint8_t* p) {
    const uint64_t bits = readBigEndian(p, 8);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Reads a binary property list in two passes. The first walks the object graph without recursion and refuses
// cycles, nesting deeper than the limit and shared objects that would unfold into a huge tree; only then does the
// second decode, recursing no deeper than the first allowed and decoding each object once.
class BinaryReader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader.
    BinaryReader(const uint8_t* bytes, size_t size) : p_(bytes), size_(size) {}

    Expected<Value> read() {
        constexpr size_t kHeader = 8;
        constexpr size_t kTrailer = 32;
        if (size_ < kHeader + kTrailer) {
            return readError("binary property list too short");
        }
        const uint8_t* trailer = p_ + size_ - kTrailer;
        // Two single-byte widths sit at 6 and 7 of the trailer, followed by three eight-byte
        // numbers: the object count, the index of the top object and the position of the offset
        // table.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = readBigEndian(trailer + 8, 8);
        const uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const uint64_t tableSpace = size_ - kTrailer;
        // Later reads of the table rely on these checks. The table position is compared before it
        // is subtracted, and the division avoids the overflow that count_ * offsetSize_ could
        // have. It also keeps count_ below the file size, which bounds the vectors sized from it.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
            tableOffset_ < kHeader || tableOffset_ > tableSpace || count_ > (tableSpace - tableOffset_) / offsetSize_) {
            return readError("binary property list trailer is damaged");
        }
        // A shared object is copied wherever it is referenced, so a small file could unfold into a huge tree.
        unfoldLimit_ = std::max<uint64_t>(uint64_t{1} << 20, uint64_t{16} * size_);
        // Must come before decode, which recurses without any depth or cycle check of its own.
        if (std::string problem = walk(top); !problem.empty()) {
            return readError(problem);
        }
        decoded_.resize(count_);
        return decode(top);
    }

private:
    // Where a container's references start and how many there are, two per entry for a dictionary.
    // For other objects the defaults stay, so they have nothing to follow.
    struct Object {
        uint64_t refsAt = 0;
        uint64_t refCount = 0;
        bool container = false;
        bool dictionary = false;
    };
    // A container whose references are still being followed. next is the reference to read next,
    // height that of the tallest finished child, and unfolded starts at 1 to count the container
    // itself.
    struct Frame {
        uint64_t index;
        Object object;
        uint64_t next = 0;
        int height = 0;
        uint64_t unfolded = 1;
    };

    // The type of the object at an index, and where its count ends; false when the object lies outside the file.
    bool header(uint64_t index, uint8_t& marker, uint64_t& count, uint64_t& at) const {
        // index must be below count_; walk checks this for each reference before it gets here.
        const uint64_t offset = readBigEndian(p_ + tableOffset_ + index * offsetSize_, offsetSize_);
        // Objects live between the eight-byte header and the offset table, so an offset pointing
        // elsewhere is damage.
        if (offset < 8 || offset >= tableOffset_) {
            return false;
        }
        marker = p_[offset];
        const uint8_t type = marker >> 4;
        count = marker & 0x0F;
        at = offset + 1;
        // A low nibble of 15 means that the count follows as an integer object. 5F 10 14 is a
        // string of 20 characters: 10 announces a one-byte integer, 14 is the count, and at ends
        // up three bytes past the marker. In integers, reals and dates the nibble has another
        // meaning, so they are left out.
        if (count == 0x0F && (type == 0x4 || type == 0x5 || type == 0x6 || type >= 0xA)) {
            if (at >= tableOffset_ || (p_[at] >> 4) != 0x1) {
                return false;
            }
            const size_t width = size_t{1} << (p_[at] & 0x0F);
            if (width > 8 || at + 1 + width > tableOffset_) {
                return false;
            }
            // The count is still unverified here. objectAt and decodeFresh compare it with the
            // space left before using it.
            count = readBigEndian(p_ + at + 1, width);
            at += 1 + width;
        }
        return true;
    }

    bool objectAt(uint64_t index, Object& out) const {
        uint8_t marker = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, marker, count, at)) {
            return false;
        }
        const uint8_t type = marker >> 4;
        out = Object{};
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) {
            return true;
        }
        const uint64_t perEntry = type == 0xD ? 2 : 1;
        // Division keeps a huge count from overflowing. Once this holds, the whole reference list
        // lies before the offset table, and reference() can read it unchecked.
        if (count > (tableOffset_ - at) / refSize_ / perEntry) {
            return false;
        }
        out = Object{at, count * perEntry, true, type == 0xD};
        return true;
    }

    uint64_t reference(uint64_t at, uint64_t n) const { return readBigEndian(p_ + at + n * refSize_, refSize_); }

    // Depth-first with an explicit stack, so hostile nesting cannot exhaust the call stack.
    // Returns a description of the problem, or an empty string when the graph can be decoded.
    std::string walk(uint64_t top) {
        // Open marks a container that is still on the stack, so meeting it again is a cycle. Done
        // marks a finished object, which may be shared freely.
        enum State : uint8_t { Unseen, Open, Done };
        std::vector<uint8_t> state(count_, Unseen);
        std::vector<int> height(count_, 0);
        std::vector<uint64_t> unfolded(count_, 1);
        std::vector<Frame> stack;

        Object object;
        if (!objectAt(top, object)) {
            return "binary property list object table is damaged";
        }
        if (!object.container) {
            return {};
        }
        stack.push_back({top, object});
        state[top] = Open;
        while (!stack.empty()) {
            // This reference dangles once push_back moves the stack, which is why the branch that
            // pushes goes straight to the next round.
            Frame& frame = stack.back();
            if (frame.next == frame.object.refCount) {
                // An empty container has height 1, and others are one taller than their tallest
                // child. The stack size alone would miss depth reached through sharing: a
                // container at level 300 that refers to a finished subtree of height 300 makes the
                // outermost one 600 high.
                const int h = frame.height + 1;
                if (h > PropertyList::kMaximumDepth) {
                    return "containers nested too deeply";
                }
                state[frame.index] = Done;
                height[frame.index] = h;
                unfolded[frame.index] = frame.unfolded;
                const uint64_t doneUnfolded = frame.unfolded;
                stack.pop_back();
                if (!stack.empty()) {
                    stack.back().height = std::max(stack.back().height, h);
                    stack.back().unfolded += doneUnfolded;
                }
                continue;
            }
            const uint64_t child = reference(frame.object.refsAt, frame.next);
            ++frame.next;
            // Tested before the index is used on the state vector.
            if (child >= count_) {
                return "binary property list refers to a missing object";
            }
            if (state[child] == Open) {
                return "binary property list refers to itself";
            }
            if (state[child] == Done) {
                // A finished child is not walked again. Its stored height and size are added at
                // each reference, so shared objects count as often as they will appear in the
                // tree.
                frame.height = std::max(frame.height, height[child]);
                frame.unfolded += unfolded[child];
            } else {
                if (!objectAt(child, object)) {
                    return "binary property list object table is damaged";
                }
                if (object.container) {
                    // Up to 512 containers may be open at once; one more is refused before it is
                    // pushed.
                    if (static_cast<int>(stack.size()) >= PropertyList::kMaximumDepth) {
                        return "containers nested too deeply";
                    }
                    state[child] = Open;
                    stack.push_back({child, object});
                    continue;
                }
                // Only the header of a plain object has been examined by now; its contents are
                // checked in decodeFresh.
                state[child] = Done;
                frame.unfolded += 1;
            }
            // Take arrays that each list the next one twice, with an empty one innermost. Their
            // sizes run 1, 3, 7 and so on, reaching 2,097,151 at the twenty-first, so in a small
            // file with the limit of 1,048,576 that one is refused.
            if (frame.unfolded > unfoldLimit_) {
                return "binary property list unfolds into too many values";
            }
        }
        return {};
    }

    // Written as a subtraction so that at + bytes cannot wrap around for a huge length.
    bool fits(uint64_t at, uint64_t bytes) const { return at <= tableOffset_ && bytes <= tableOffset_ - at; }

    // Each object is decoded at most once on success, and later references copy the stored value.
    // The recursion ends because walk has already ruled out cycles. A failure is not stored, but
    // it ends the whole read.
    Expected<Value> decode(uint64_t index) {
        if (decoded_[index]) {
            return *decoded_[index];
        }
        Expected<Value> value = decodeFresh(index);
        if (value) {
            decoded_[index] = *value;
        }
        return value;
    }

    Expected<Value> decodeFresh(uint64_t index) {
        uint8_t marker = 0;
        uint64_t count = 0;
        uint64_t at = 0;
        if (!header(index, marker, count, at)) {
            return readError("binary property list object table is damaged");
        }
        const uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            // Just the two booleans are accepted here; the null marker 0x00 falls through to the
            // error, as null has no property-list form.
            if (marker == 0x08 || marker == 0x09) {
                return Value(marker == 0x09);
            }
            return readError("binary property list holds an object of unknown type");
        case 0x1: {
            const uint64_t width = uint64_t{1} << std::min<uint8_t>(low, 5);
            if (low > 4 || !fits(at, width)) {
                return readError("damaged integer");
            }
            if (width == 16) {
                // The 128-bit form carries integers from 2^63 up; only its low half can hold anything we keep.
                if (readBigEndian(p_ + at, 8) != 0) {
                    return readError("an integer is out of range");
                }
                return Value(static_cast<int64_t>(readBigEndian(p_ + at + 8, 8)));
            }
            // Narrower integers are unsigned: a single FF byte reads as 255. Only the eight-byte
            // form can come out negative, which is why the writer uses it for negative numbers.
            return Value(static_cast<int64_t>(readBigEndian(p_ + at, width)));
        }
        case 0x2:
            if (low == 2 && fits(at, 4)) {
                const auto bits = static_cast<uint32_t>(readBigEndian(p_ + at, 4));
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                return Value(static_cast<double>(f));
            }
            if (low == 3 && fits(at, 8)) {
                return Value(readDouble(p_ + at));
            }
            return readError("damaged real");
        case 0x3:
            if (marker != 0x33 || !fits(at, 8)) {
                return readError("damaged date");
            }
            return Value(Date(readDouble(p_ + at)));
        case 0x4:
            if (!fits(at, count)) {
                return readError("damaged data");
            }
            return Value::data(p_ + at, count);
        case 0x5: {
            // Checked before reserve, so a damaged count cannot trigger a huge allocation.
            if (!fits(at, count)) {
                return readError("damaged string");
            }
            // Single-byte strings are meant to be ASCII; any high byte is taken as Latin-1 so that nothing is lost.
            std::string text;
            text.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                appendUtf8(text, p_[at + k]);
            }
            return Value(std::move(text));
        }
        case 0x6: {
            // Here count is in two-byte units. The first test keeps count * 2 from overflowing in
            // the second.
            if (count > tableOffset_ / 2 || !fits(at, count * 2)) {
                return readError("damaged string");
            }
            std::string text;
            text.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                char32_t c = static_cast<char32_t>(readBigEndian(p_ + at + k * 2, 2));
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
                // U+1F600. The extra step of k skips the second unit.
                if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count) {
                    const auto next = static_cast<char32_t>(readBigEndian(p_ + at + (k + 1) * 2, 2));
                    if (next >= 0xDC00 && next <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                        ++k;
                    }
                }
                // A surrogate left over at this point had no partner. appendUtf8 would encode it
                // without complaint, so it has to be stopped here.
                if (c >= 0xD800 && c <= 0xDFFF) {
                    return readError("a string is not valid UTF-16");
                }
                appendUtf8(text, c);
            }
            return Value(std::move(text));
        }
        case 0x8:
            // The low nibble is the byte count less one, so 81 01 2C is reference 300.
            if (low > 7 || !fits(at, low + 1u)) {
                return readError("damaged object reference");
            }
            return Value{{PropertyList::kUidKey, Value(static_cast<int64_t>(readBigEndian(p_ + at, low + 1u)))}};
        // Sets are read as arrays, in file order. The count and the reference list were verified
        // by objectAt during the walk.
        case 0xA:
        case 0xC: {
            Array array;
            array.reserve(count);
            for (uint64_t k = 0; k < count; ++k) {
                Expected<Value> item = decode(reference(at, k));
                if (!item) {
                    return item;
                }
                array.push_back(std::move(item).value());
            }
            return Value(std::move(array));
        }
        case 0xD: {
            Dictionary dictionary;
            for (uint64_t k = 0; k < count; ++k) {
                // All key references come first, then all value references, so the value for key k
                // is at count + k.
                Expected<Value> key = decode(reference(at, k));
                if (!key) {
                    return key;
                }
                // The walk does not look at the types of keys, so a file may name any object as
                // one.
                const std::string* name = key->asString();
                if (name == nullptr) {
                    return readError("a dictionary key is not a string");
                }
                if (name->find('\0') != std::string::npos) {
                    return readError("a dictionary key holds a NUL character");
                }
                Expected<Value> item = decode(reference(at, count + k));
                if (!item) {
                    return item;
                }
                // When a key is repeated, the later entry replaces the earlier one.
                dictionary.insert_or_assign(*name, std::move(item).value());
            }
            return Value(std::move(dictionary));
        }
        default:
            return readError("binary property list holds an object of unknown type");
        }
    }

    const uint8_t* p_;
    size_t size_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t count_ = 0;
    // Also the end of the object area: header, objectAt and fits measure against it so that no
    // object runs into the table.
    uint64_t tableOffset_ = 0;
    // At least 1,048,576 values, or 16 for each byte of the file. The second figure takes over
    // above 64 KiB.
    uint64_t unfoldLimit_ = 0;
    // One slot per object index, empty until that object has been decoded.
    std::vector<std::optional<Value>> decoded_;
};

// The smallest of the widths 1, 2, 4 and 8 that holds the number: 255 takes one byte, 256 two and
// 65536 four.
size_t bytesFor(uint64_t largest) {
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFFull ? 4 : 8;
}

// Writes children before their container, so every object's index is known when a container lists it.
class BinaryWriter {
public:
    // The width depends on the highest index, so 256 objects still fit one-byte references and 257
    // need two. It must be known before the first container is written, and a count that is too
    // low would cut references short.
    explicit BinaryWriter(uint64_t objects) : refSize_(bytesFor(objects == 0 ? 0 : objects - 1)) {
        out_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        offsets_.reserve(objects);
    }

    // Call once, after write, since it moves the buffer out. For the array ["a"], the string 51 61
    // sits at 8 and the array A1 00 at 10, so the table at 12 holds 08 0A and the trailer brings
    // the total to 46 bytes.
    Data finish(uint64_t top) {
        const uint64_t tableOffset = out_.size();
        // Offsets only grow as objects are added, so the last one is the largest.
        const size_t offsetSize = bytesFor(offsets_.empty() ? 0 : offsets_.back());
        for (uint64_t offset : offsets_) {
            appendBigEndian(offset, offsetSize);
        }
        // Six zero bytes put the two widths at positions 6 and 7 of the 32-byte trailer, where
        // BinaryReader looks for them.
        out_.insert(out_.end(), 6, 0);
        out_.push_back(static_cast<uint8_t>(offsetSize));
        out_.push_back(static_cast<uint8_t>(refSize_));
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return std::move(out_);
    }

    // Returns the index of the value just written. Equal values are not shared but written again
    // each time, which agrees with the count made by checkWritable.
    uint64_t write(const Value& value) {
        switch (value.type()) {
        case Value::Type::Bool:
            begin();
            out_.push_back(value.boolValue() ? 0x09 : 0x08);
            break;
        case Value::Type::Integer: {
            const int64_t i = value.intValue();
            begin();
            // Negative numbers take the full eight bytes, because readers treat the shorter forms
            // as unsigned.
            if (i < 0) {
                out_.push_back(0x13);
                appendBigEndian(static_cast<uint64_t>(i), 8);
            } else {
                appendUnsigned(static_cast<uint64_t>(i));
            }
            break;
        }
        case Value::Type::Real:
            begin();
            out_.push_back(0x23);
            appendDouble(value.doubleValue());
            break;
        case Value::Type::Date:
            begin();
            out_.push_back(0x33);
            appendDouble(value.dateValue().timeIntervalSinceReferenceDate());
            break;
        case Value::Type::Data: {
            const Data& data = *value.asData();
            begin();
            appendMarker(0x4, data.size());
            out_.insert(out_.end(), data.begin(), data.end());
            break;
        }
        case Value::Type::String:
            writeString(*value.asString());
            break;
        case Value::Type::Array: {
            std::vector<uint64_t> refs;
            refs.reserve(value.size());
            for (const Value& item : *value.asArray()) {
                refs.push_back(write(item));
            }
            // begin() must follow the loop: called earlier, it would record the place where the
            // first child's bytes start instead of the array's marker.
            begin();
            appendMarker(0xA, refs.size());
            appendRefs(refs);
            break;
        }
        case Value::Type::Dictionary: {
            // Tested first, or the reference would be stored as a real dictionary with a key and
            // an integer.
            if (isUidReference(value)) {
                const auto uid = static_cast<uint64_t>(value[PropertyList::kUidKey].intValue());
                const size_t width = uid <= 0xFF ? 1 : uid <= 0xFFFF ? 2 : uid <= 0xFFFFFFFFull ? 4 : 8;
                begin();
                out_.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
                appendBigEndian(uid, width);
                break;
            }
            const Dictionary& entries = *value.asDictionary();
            std::vector<uint64_t> refs;
            refs.reserve(entries.size() * 2);
            // Keys and values are written in two passes over the same unchanged dictionary, so the
            // nth key and the nth value belong together.
            for (const auto& entry : entries) {
                refs.push_back(writeString(entry.first));
            }
            for (const auto& entry : entries) {
                refs.push_back(write(entry.second));
            }
            begin();
            appendMarker(0xD, entries.size());
            appendRefs(refs);
            break;
        }
        case Value::Type::Null:
            break; // refused before writing starts
        }
        // Children are finished before their container calls begin(), so the last offset recorded
        // is that of this value.
        return offsets_.size() - 1;
    }

private:
    // Gives the object its index and its offset in one step, so it is called once per object,
    // right before the marker is appended.
    void begin() { offsets_.push_back(out_.size()); }

    void appendBigEndian(uint64_t v, size_t width) {
        for (size_t k = width; k-- > 0;) {
            out_.push_back(static_cast<uint8_t>(v >> (k * 8)));
        }
    }

    void appendUnsigned(uint64_t v) {
        const size_t width = bytesFor(v);
        // The low nibble is the power of two of the width: 300 is written as 11 01 2C.
        // appendMarker uses the same form for long counts, as the reader's header() expects.
        out_.push_back(static_cast<uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        appendBigEndian(v, width);
    }

    void appendDouble(double d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof d);
        appendBigEndian(bits, 8);
    }

    void appendMarker(uint8_t type, uint64_t count) {
        // 15 is the signal for a separate count and cannot stand for itself. A string of 14
        // characters starts with 5E, one of 15 with 5F 10 0F.
        if (count < 15) {
            out_.push_back(static_cast<uint8_t>((type << 4) | count));
        } else {
            out_.push_back(static_cast<uint8_t>((type << 4) | 0x0F));
            appendUnsigned(count);
        }
    }

    void appendRefs(const std::vector<uint64_t>& refs) {
        for (uint64_t ref : refs) {
            appendBigEndian(ref, refSize_);
        }
    }

    uint64_t writeString(const std::string& s) {
        begin();
        // One character beyond ASCII switches the whole string to UTF-16. An empty string counts
        // as ASCII and becomes the single byte 50.
        const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        if (ascii) {
            appendMarker(0x5, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return offsets_.size() - 1;
        }
        std::vector<uint16_t> units;
        // UTF-16 never needs more units than UTF-8 needs bytes, so this is enough room.
        units.reserve(s.size());
        char32_t c = 0;
        // nextCodePoint moves i. It would end the loop early on malformed text, which
        // checkWritable has already refused.
        for (size_t i = 0; i < s.size() && nextCodePoint(s, i, c);) {
            if (c >= 0x10000) {
                // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten
                // DE00, the pair that decodeFresh joins again.
                units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<uint16_t>(c));
            }
        }
        // The count is in UTF-16 units, not bytes or characters, so it is known only after the
        // conversion.
        appendMarker(0x6, units.size());
        for (uint16_t unit : units) {
            appendBigEndian(unit, 2);
        }
        return offsets_.size() - 1;
    }

    size_t refSize_;
    Data out_;
    std::vector<uint64_t> offsets_;
};

} // namespace

Expected<Value> propertylist::readBinary(const uint8_t* bytes, size_t size) {
    return BinaryReader(bytes, size).read();
}

// objects must be the count checkWritable produced for this same value, because the reference
// width is derived from it.
Data propertylist::writeBinary(const Value& value, uint64_t objects) {
    BinaryWriter writer(objects);
    const uint64_t top = writer.write(value);
    return writer.finish(top);
}

} // namespace fnd
