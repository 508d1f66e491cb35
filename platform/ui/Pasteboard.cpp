/*
 * Keeps the process's pasteboards by name and ties the general one to SDL's clipboard. Writes
 * change items_ and raise changeCount_; reads of the contents first call syncFromDesktop, which
 * may replace items_ with text copied elsewhere. lastDesktopText_ links the two directions: it
 * holds the text last sent or taken over, so our own text is not mistaken for a foreign copy.
 */
#include "platform/ui/Pasteboard.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace ui {
namespace {

// The desktop clipboard exists while the window server has the display open.
bool desktopClipboardAvailable() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

Pasteboard::Pasteboard(std::string name) : name_(std::move(name)) {}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
    return pasteboardWithName(kGeneralName);
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name) {
    static std::map<std::string, std::shared_ptr<Pasteboard>> pasteboards;
    // Indexing creates an empty slot for a new name, which is then filled; later callers with that
    // name share the same object.
    auto& slot = pasteboards[name];
    if (!slot) {
        slot = std::make_shared<Pasteboard>(name);
    }
    return slot;
}

bool Pasteboard::isGeneral() const {
    return name_ == kGeneralName;
}

int64_t Pasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

int64_t Pasteboard::declareTypes(const std::vector<std::string>&) {
    clearContents();
    // The empty item does not raise the count again, so one call is one step.
    items_.push_back(std::make_shared<PasteboardItem>());
    return changeCount_;
}

bool Pasteboard::writeObjects(const std::vector<std::shared_ptr<PasteboardItem>>& items) {
    for (const auto& item : items) {
        if (item) {
            items_.push_back(item);
        }
    }
    // Goes up once per call, however many items were added, even when none were.
    ++changeCount_;
    if (isGeneral() && !items_.empty()) {
        if (auto text = items_.front()->stringForType(kTypeString)) {
            publishToDesktop(*text);
        }
    }
    return true;
}

// The reference is to items_ itself, so a later write, or a read that syncs, can change what the
// caller sees.
const std::vector<std::shared_ptr<PasteboardItem>>& Pasteboard::pasteboardItems() const {
    syncFromDesktop();
    return items_;
}

PasteboardItem& Pasteboard::firstItem() {
    if (items_.empty()) {
        items_.push_back(std::make_shared<PasteboardItem>());
    }
    return *items_.front();
}

// The first item offering the type wins. The pointer is borrowed from items_ and must not be kept
// across a change of contents.
const PasteboardItem* Pasteboard::itemWithType(std::string_view type) const {
    syncFromDesktop();
    for (const auto& item : items_) {
        if (item->hasType(type)) {
            return item.get();
        }
    }
    return nullptr;
}

std::vector<std::string> Pasteboard::types() const {
    syncFromDesktop();
    std::vector<std::string> out;
    for (const auto& item : items_) {
        for (std::string& type : item->types()) {
            // A linear search keeps the order of first appearance, which a set would lose.
            if (std::find(out.begin(), out.end(), type) == out.end()) {
                out.push_back(std::move(type));
            }
        }
    }
    return out;
}

std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& types) const {
    std::vector<std::string> present = this->types();
    // The caller's order decides, not the pasteboard's: asked for PNG then string, an item
    // offering both answers PNG.
    for (const std::string& type : types) {
        if (std::find(present.begin(), present.end(), type) != present.end()) {
            return type;
        }
    }
    return std::nullopt;
}

bool Pasteboard::setData(fnd::Data data, const std::string& type) {
    firstItem().setData(std::move(data), type);
    ++changeCount_;
    return true;
}

bool Pasteboard::setString(std::string string, const std::string& type) {
    if (isGeneral() && type == kTypeString) {
        // Must come before the string is moved into the item below.
        publishToDesktop(string);
    }
    firstItem().setString(std::move(string), type);
    ++changeCount_;
    return true;
}

bool Pasteboard::setPropertyList(fnd::Value propertyList, const std::string& type) {
    firstItem().setPropertyList(std::move(propertyList), type);
    ++changeCount_;
    return true;
}

std::optional<fnd::Data> Pasteboard::dataForType(std::string_view type) const {
    const PasteboardItem* item = itemWithType(type);
    return item ? item->dataForType(type) : std::nullopt;
}

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const {
    const PasteboardItem* item = itemWithType(type);
    return item ? item->stringForType(type) : std::nullopt;
}

fnd::Value Pasteboard::propertyListForType(std::string_view type) const {
    const PasteboardItem* item = itemWithType(type);
    return item ? item->propertyListForType(type) : fnd::Value();
}

void Pasteboard::setFilenames(const std::vector<std::string>& paths) {
    fnd::Array list;
    for (const std::string& path : paths) {
        list.emplace_back(path);
    }
    setPropertyList(fnd::Value(std::move(list)), kFilenamesType);
}

std::vector<std::string> Pasteboard::filenames() const {
    fnd::Value list = propertyListForType(kFilenamesType);
    const fnd::Array* array = list.asArray();
    if (!array) {
        return {};
    }
    std::vector<std::string> paths;
    for (const fnd::Value& v : *array) {
        const std::string* s = v.asString();
        if (!s) {
            // One entry that is not a string voids the whole list; the paths before it are not
            // returned.
            return {};
        }
        paths.push_back(*s);
    }
    return paths;
}

void Pasteboard::publishToDesktop(const std::string& text) {
    if (!desktopClipboardAvailable()) {
        return;
    }
    // Recorded so that the next sync finds the same text and keeps items_, with any other types
    // the item offers.
    lastDesktopText_ = text;
    SDL_SetClipboardText(text.c_str());
}

void Pasteboard::syncFromDesktop() const {
    // A clipboard without text leaves our contents as they are.
    if (!isGeneral() || !desktopClipboardAvailable() || !SDL_HasClipboardText()) {
        return;
    }
    char* raw = SDL_GetClipboardText();
    if (!raw) {
        return;
    }
    std::string text(raw);
    // SDL allocated the buffer, so it is released with SDL_free once copied.
    SDL_free(raw);
    if (text == lastDesktopText_) {
        return;
    }
    lastDesktopText_ = text;
    // Another program copied something: that is now our contents.
    auto item = std::make_shared<PasteboardItem>();
    item->setString(std::move(text), kTypeString);
    // Every earlier item goes, whatever its types. The count rises too, so a mere read can change
    // it.
    items_.assign(1, std::move(item));
    ++changeCount_;
}

} // namespace ui
