/*
 * Reads the optional fields, answering an empty string for an unset one.
 */
#include "app/browser/OVLibraryRootItem.h"

std::string OVLibraryRootItem::identifier() const {
    return identifier_.value_or(std::string());
}

std::string OVLibraryRootItem::name() const {
    return name_.value_or(std::string());
}
