#pragma once

#include <string>

// Told of every change of a search text field, with the field's whole text.
class OVSearchFieldDelegate {
public:
    virtual ~OVSearchFieldDelegate() = default;

    virtual void searchTextChangedWithString(const std::string& text) = 0;
};
