#pragma once

// The media identifier service. It hands out nothing: the item classes make their own identifiers and a stored
// track keeps the one of the item it came from. The service finder keeps one for its whole life, and that one
// existing is all the music library relies on.
class OVUniqueMediaIDGenerator {
public:
    OVUniqueMediaIDGenerator();
    OVUniqueMediaIDGenerator(const OVUniqueMediaIDGenerator&) = delete;
    OVUniqueMediaIDGenerator& operator=(const OVUniqueMediaIDGenerator&) = delete;
};
