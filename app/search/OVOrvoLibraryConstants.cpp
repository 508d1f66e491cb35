/*
 * Keeps the two keys in function-local statics, built on first use, so start-up code in other
 * files can ask for them too. The getters return references to the live strings, so a later set
 * changes what a held reference reads.
 */
#include "app/search/OVOrvoLibraryConstants.h"

namespace {

std::string& collectionType() {
    static std::string key = "CollectionType";
    return key;
}

std::string& identifier() {
    static std::string key = "Identifier";
    return key;
}

} // namespace

const std::string& OVOrvoLibraryConstants::collectionTypeKey() {
    return collectionType();
}

void OVOrvoLibraryConstants::setCollectionTypeKey(std::string key) {
    collectionType() = std::move(key);
}

const std::string& OVOrvoLibraryConstants::identifierKey() {
    return identifier();
}

void OVOrvoLibraryConstants::setIdentifierKey(std::string key) {
    identifier() = std::move(key);
}
