#pragma once

#include "app/presets/OVEQPresetType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// One row of the preset outline. A preset row holds no preset, only its index (`tag`) into the list behind its
// group, read afresh at every use; a node with children is a group. The fields are read and written directly.
class OVPresetNode {
public:
    static constexpr const char* kParentNodeIdentifier = "ParentNode";
    static constexpr const char* kExportActionChildNodeIdentifier = "ExportActionChildNode";

    // Group and export titles, as untranslated keys; none on preset rows.
    std::optional<std::string> presetName;
    // Not used by the outline.
    std::shared_ptr<ui::Image> image;
    std::optional<std::string> identifier;
    int64_t tag = 0;
    // A row's preset type (`reserved`, 4, marks the import row); a group's kind; none on the export node.
    std::optional<OVEQPresetType> presetType;
    bool isFavorited = false;
    std::vector<std::shared_ptr<OVPresetNode>> presetNodes;

    bool hasChildren() const { return !presetNodes.empty(); }
    bool isExportNode() const { return identifier && *identifier == kExportActionChildNodeIdentifier; }
    bool isImportRow() const { return !hasChildren() && presetType == OVEQPresetType::reserved; }
    // Factory rows, the device's own (type 1) included.
    bool isFactoryRow() const;
};
