/*
 * Holds a page's entries as shared records and lets paging code that does not know their class
 * list and join them. The constructor fills the vector from the answer, appendObjects grows it
 * with another page's entries, and dataStoreItems(begin) can then hand out just the added tail.
 */
#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/RadiolineJson.h"
#include "app/radio/RadiolinePaginatingObject.h"

#include <memory>
#include <type_traits>
#include <vector>

// A page whose entries are records of one class, built from "body" / "content" in array order (anything but an
// array: no entries).
template <class Element> class RadiolinePage : public RadiolinePaginatingObject {
public:
    explicit RadiolinePage(const fnd::Value& json) : RadiolinePaginatingObject(json) {
        const fnd::Value& content = RadiolineJson::body(json)["content"];
        if (const fnd::Array* elements = content.asArray()) {
            paginatingObjects_.reserve(elements->size());
            for (const fnd::Value& element : *elements) {
                paginatingObjects_.push_back(Element::make(element));
            }
        }
    }

    const std::vector<std::shared_ptr<Element>>& paginatingObjects() const { return paginatingObjects_; }

    size_t objectCount() const override { return paginatingObjects_.size(); }

    std::vector<std::shared_ptr<OVDataStoreItem>> dataStoreItems(size_t begin) const override {
        std::vector<std::shared_ptr<OVDataStoreItem>> items;
        // Decided at compile time: the push_back would not compile for an element class that is no
        // OVDataStoreItem.
        if constexpr (std::is_base_of_v<OVDataStoreItem, Element>) {
            for (size_t i = begin; i < paginatingObjects_.size(); ++i) {
                items.push_back(paginatingObjects_[i]);
            }
        }
        return items;
    }

    bool appendObjects(const RadiolinePaginatingObject& other) override {
        auto* same = dynamic_cast<const RadiolinePage<Element>*>(&other);
        // Inserting a vector's own range into itself is undefined, so a page refuses itself.
        if (!same || same == this) {
            return false;
        }
        // Copies the pointers, so both pages share the records.
        paginatingObjects_.insert(paginatingObjects_.end(), same->paginatingObjects_.begin(),
                                  same->paginatingObjects_.end());
        return true;
    }

private:
    std::vector<std::shared_ptr<Element>> paginatingObjects_;
};
