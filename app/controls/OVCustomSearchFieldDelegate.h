#pragma once

// Told of every change of a search field's text; the delegate reads the field's value itself.
class OVCustomSearchFieldDelegate {
public:
    virtual ~OVCustomSearchFieldDelegate() = default;
    virtual void searchFieldTextDidChange() = 0;
};
