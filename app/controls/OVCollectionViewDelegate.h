#pragma once

// Told whenever the visible part of an `OVCollectionViewController`'s row moves.
class OVCollectionViewDelegate {
public:
    virtual ~OVCollectionViewDelegate() = default;
    virtual void boundsDidChange() = 0;
};
