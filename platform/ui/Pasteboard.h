#pragma once

#include "platform/ui/PasteboardItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A named, in-process pasteboard: a list of items, each offering its content in one or more types. The legacy
// accessors (setString, dataForType, propertyListForType…) work on the first item, which they create when there
// is none. The general pasteboard also follows the desktop clipboard for plain text while real windows are on
// screen: text written here goes there, and text copied in other programs is read from there.
class Pasteboard {
public:
    static constexpr const char* kGeneralName = "general";
    static constexpr const char* kDragName = "drag";
    static constexpr const char* kTypeString = "public.utf8-plain-text";
    static constexpr const char* kTypeURL = "public.url";
    static constexpr const char* kTypeFileURL = "public.file-url";
    static constexpr const char* kTypePNG = "public.png";
    // Files: a property list holding an array of absolute path strings.
    static constexpr const char* kFilenamesType = "NSFilenamesPboardType";

    explicit Pasteboard(std::string name);

    static std::shared_ptr<Pasteboard> generalPasteboard();
    // The pasteboard with that name, made on first use and kept for the life of the process.
    static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name);

    const std::string& name() const { return name_; }
    // Goes up with every change of owner or contents.
    int64_t changeCount() const { return changeCount_; }

    // Empties the pasteboard; answers the new change count.
    int64_t clearContents();
    // Empties it and starts one item that will offer the types (legacy writing).
    int64_t declareTypes(const std::vector<std::string>& types);
    // Adds items after the present ones.
    bool writeObjects(const std::vector<std::shared_ptr<PasteboardItem>>& items);
    const std::vector<std::shared_ptr<PasteboardItem>>& pasteboardItems() const;

    // Every type some item offers, first item first, without repeats.
    std::vector<std::string> types() const;
    std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

    bool setData(fnd::Data data, const std::string& type);
    bool setString(std::string string, const std::string& type);
    bool setPropertyList(fnd::Value propertyList, const std::string& type);
    std::optional<fnd::Data> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type) const;
    fnd::Value propertyListForType(std::string_view type) const;

    // File paths as the file-names type; an empty list when there are none or the list holds anything else.
    void setFilenames(const std::vector<std::string>& paths);
    std::vector<std::string> filenames() const;

private:
    PasteboardItem& firstItem();
    const PasteboardItem* itemWithType(std::string_view type) const;
    bool isGeneral() const;
    // The desktop clipboard's text when it changed since we last wrote or read it: taken over as our contents.
    void syncFromDesktop() const;
    void publishToDesktop(const std::string& text);

    std::string name_;
    mutable int64_t changeCount_ = 0;
    mutable std::vector<std::shared_ptr<PasteboardItem>> items_;
    mutable std::string lastDesktopText_;
};

} // namespace ui
