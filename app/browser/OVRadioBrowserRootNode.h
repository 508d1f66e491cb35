#pragma once

#include "app/browser/OVBrowserRootNode.h"

#include <memory>

// A row of the radio section: the section's title, a fixed entry (Explore among them) or a catalogue collection
// under Explore. Its own class tells the radio's rows from other sources' rows.
class OVRadioBrowserRootNode : public OVBrowserRootNode {};

using OVRadioBrowserRootNodeRef = std::shared_ptr<OVRadioBrowserRootNode>;
