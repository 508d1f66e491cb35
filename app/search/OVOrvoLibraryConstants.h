#pragma once

#include <string>

// The keys of the selected-collection record the router stores under "ASelectedCollectionIdentifier". Settable so
// that every reader and writer agrees on whatever they are set to. Main thread only.
class OVOrvoLibraryConstants {
public:
    static const std::string& collectionTypeKey();
    static void setCollectionTypeKey(std::string key);
    static const std::string& identifierKey();
    static void setIdentifierKey(std::string key);
};
