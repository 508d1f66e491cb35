/*
 * Implements a set of indexes as half-open ranges that are sorted, never empty, and never overlap
 * or touch. Every change goes through adding or removing a range, which restore that form, or
 * through the shift, which is built from both. Lookups depend on it for binary search, and
 * equality does too, since a given set then has just one representation. Costs follow the number
 * of ranges, except when iterating, which visits each index.
 */
#include "platform/ui/IndexSet.h"

#include <algorithm>

namespace ui {

IndexSet::IndexSet(std::initializer_list<size_t> indexes) {
    for (size_t i : indexes) {
        add(i);
    }
}

IndexSet IndexSet::withIndex(size_t index) {
    IndexSet set;
    set.add(index);
    return set;
}

IndexSet IndexSet::withRange(size_t first, size_t count) {
    IndexSet set;
    set.addRange(first, count);
    return set;
}

size_t IndexSet::count() const {
    size_t n = 0;
    for (const Range& r : ranges_) {
        n += r.end - r.first;
    }
    return n;
}

// The only range that can hold the index is the last one starting at or before it. With [2, 5) and
// [8, 10), index 5 leads to [2, 5), whose end is not above 5, so the answer is false.
bool IndexSet::contains(size_t index) const {
    auto it =
        std::upper_bound(ranges_.begin(), ranges_.end(), index, [](size_t i, const Range& r) { return i < r.first; });
    return it != ranges_.begin() && index < std::prev(it)->end;
}

// Since ranges never touch, each range of the other set must fit inside a single range here. An
// empty set is contained in any set.
bool IndexSet::containsAll(const IndexSet& other) const {
    for (const Range& r : other.ranges_) {
        auto it = std::upper_bound(ranges_.begin(), ranges_.end(), r.first,
                                   [](size_t i, const Range& x) { return i < x.first; });
        if (it == ranges_.begin() || std::prev(it)->end < r.end) {
            return false;
        }
    }
    return true;
}

size_t IndexSet::firstIndex() const {
    return ranges_.empty() ? kNotFound : ranges_.front().first;
}

size_t IndexSet::lastIndex() const {
    return ranges_.empty() ? kNotFound : ranges_.back().end - 1;
}

size_t IndexSet::indexGreaterThan(size_t index) const {
    for (const Range& r : ranges_) {
        // The first range reaching past the index holds the answer. With [2, 5) and [8, 10), 2
        // gives max(2, 3) = 3, and 4 skips the first range and gives 8.
        if (r.end > index + 1) {
            return std::max(r.first, index + 1);
        }
    }
    return kNotFound;
}

size_t IndexSet::indexLessThan(size_t index) const {
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        if (it->first < index) {
            // The smaller value is the range's last index when the range ends before the given
            // index, and otherwise the one just below it. With [2, 5) and [8, 10), 8 gives 4 and 4
            // gives 3.
            return std::min(it->end - 1, index - 1);
        }
    }
    return kNotFound;
}

void IndexSet::addRange(size_t first, size_t count) {
    if (count == 0) {
        return;
    }
    // The sum must fit in size_t, as the end lies one past the last index.
    Range added{first, first + count};
    // Every range that touches or overlaps merges into the new one.
    auto begin = std::lower_bound(ranges_.begin(), ranges_.end(), added.first,
                                  [](const Range& r, size_t i) { return r.end < i; });
    auto end = begin;
    // The comparison includes equality so that touching ranges join. Adding [5, 8) to [2, 5) and
    // [8, 10) takes in both and leaves the single range [2, 10).
    while (end != ranges_.end() && end->first <= added.end) {
        added.first = std::min(added.first, end->first);
        added.end = std::max(added.end, end->end);
        ++end;
    }
    auto at = ranges_.erase(begin, end);
    // Inserting where the merged ranges were keeps the order.
    ranges_.insert(at, added);
}

void IndexSet::add(const IndexSet& other) {
    for (const Range& r : other.ranges_) {
        addRange(r.first, r.end - r.first);
    }
}

void IndexSet::removeRange(size_t first, size_t count) {
    if (count == 0) {
        return;
    }
    size_t last = first + count;
    std::vector<Range> kept;
    // At most one range can be split in two, so one extra place is enough: taking [3, 5) out of
    // [0, 10) leaves [0, 3) and [5, 10).
    kept.reserve(ranges_.size() + 1);
    for (const Range& r : ranges_) {
        if (r.end <= first || r.first >= last) {
            kept.push_back(r);
            continue;
        }
        if (r.first < first) {
            kept.push_back({r.first, first});
        }
        if (r.end > last) {
            kept.push_back({last, r.end});
        }
    }
    ranges_ = std::move(kept);
}

// Splits the set at the index, moves the upper part and joins the two again. For [0, 10) with
// index 5 and delta -2, the lower part [0, 5) loses [3, 5), the upper part becomes [3, 8), and the
// result is [0, 8).
void IndexSet::shiftIndexesStartingAtIndex(size_t index, std::ptrdiff_t delta) {
    if (delta == 0) {
        return;
    }
    IndexSet below;
    IndexSet moved;
    for (const Range& r : ranges_) {
        if (r.first < index) {
            below.addRange(r.first, std::min(r.end, index) - r.first);
        }
        if (r.end > index) {
            auto from = static_cast<std::ptrdiff_t>(std::max(r.first, index)) + delta;
            auto to = static_cast<std::ptrdiff_t>(r.end) + delta;
            // Indexes that would fall below zero are dropped: [1, 6) moved by -3 would run from -2
            // to 3 and becomes [0, 3).
            from = std::max<std::ptrdiff_t>(from, 0);
            if (to > from) {
                moved.addRange(static_cast<size_t>(from), static_cast<size_t>(to - from));
            }
        }
    }
    if (delta < 0) {
        // The indexes just below `index` that the shift moves over are gone.
        auto gone = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(index) + delta);
        below.removeRange(static_cast<size_t>(gone), index - static_cast<size_t>(gone));
    }
    // Added only after the removal above, which would otherwise take out the moved indexes that
    // landed there.
    below.add(moved);
    *this = std::move(below);
}

std::vector<size_t> IndexSet::toVector() const {
    std::vector<size_t> out;
    for (size_t i : *this) {
        out.push_back(i);
    }
    return out;
}

// Must not be called on the end iterator, since it reads the current range first.
IndexSet::Iterator& IndexSet::Iterator::operator++() {
    const Range& r = set_->ranges_[range_];
    if (current_ + 1 < r.end) {
        ++current_;
    } else {
        ++range_;
        // Past the last range the position becomes 0, matching what end() holds, so that the
        // comparison ending a loop succeeds.
        current_ = range_ < set_->ranges_.size() ? set_->ranges_[range_].first : 0;
    }
    return *this;
}

IndexSet::Iterator IndexSet::begin() const {
    return ranges_.empty() ? end() : Iterator(this, 0, ranges_.front().first);
}

} // namespace ui
