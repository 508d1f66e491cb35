#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace ui {

// A sorted set of non-negative indexes kept as ranges, so that selecting all of a hundred thousand rows costs one
// range. Iterates in ascending order.
class IndexSet {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    IndexSet() = default;
    IndexSet(std::initializer_list<size_t> indexes);
    static IndexSet withIndex(size_t index);
    // [first, first + count).
    static IndexSet withRange(size_t first, size_t count);

    bool isEmpty() const { return ranges_.empty(); }
    size_t count() const;
    bool contains(size_t index) const;
    bool containsAll(const IndexSet& other) const;
    // kNotFound when empty.
    size_t firstIndex() const;
    size_t lastIndex() const;
    // The nearest index above or below; kNotFound when there is none.
    size_t indexGreaterThan(size_t index) const;
    size_t indexLessThan(size_t index) const;

    void add(size_t index) { addRange(index, 1); }
    void addRange(size_t first, size_t count);
    void add(const IndexSet& other);
    void remove(size_t index) { removeRange(index, 1); }
    void removeRange(size_t first, size_t count);
    void removeAll() { ranges_.clear(); }
    // Moves every index at or above `index` by `delta`; indexes pushed below `index` by a negative delta go away.
    void shiftIndexesStartingAtIndex(size_t index, std::ptrdiff_t delta);

    std::vector<size_t> toVector() const;

    class Iterator {
    public:
        using value_type = size_t;
        size_t operator*() const { return current_; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return range_ == other.range_ && current_ == other.current_; }

    private:
        friend class IndexSet;
        Iterator(const IndexSet* set, size_t range, size_t current) : set_(set), range_(range), current_(current) {}
        const IndexSet* set_;
        size_t range_;
        size_t current_;
    };
    Iterator begin() const;
    Iterator end() const { return Iterator(this, ranges_.size(), 0); }

    bool operator==(const IndexSet&) const = default;

private:
    struct Range {
        size_t first;
        size_t end; // one past the last
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> ranges_;
};

} // namespace ui
