/*
 * Saves a folder scan as tab-separated text and loads it back. Writing builds the whole text in
 * memory, header first, then folder lines, then file lines, and hands it over for one atomic
 * replacement. Reading checks the header and the folder named in it, then splits each line, undoes
 * the escapes and converts the numbers. One line that fails a check discards the whole result, so
 * a caller gets a complete listing or an empty one. Both directions must agree on the field order
 * and the escapes.
 */
#include "platform/media/MusicFolderCache.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/media/MusicLibrary.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace media {

namespace {

// A version in the first line: a cache of another layout is read as none and written again.
constexpr std::string_view kHeader = "music-folder-cache 2\t";

// Tabs, line ends and backslashes inside a field are escaped, so that one line is one row whatever a tag holds.
void appendField(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Reverses appendField in one pass: the four characters a\tb become three, with a real tab in the
// middle. A lone backslash at the end, an unknown escape or a result over the text limit gives no
// value.
std::optional<std::string> unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        if (++i == field.size()) {
            return std::nullopt;
        }
        switch (field[i]) {
        case '\\':
            text += '\\';
            break;
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    if (text.size() > MusicLibrary::kMaximumTextBytes) {
        return std::nullopt;
    }
    return text;
}

// The whole field must be one number in range: an empty field, a leading space or plus sign,
// trailing characters as in 12x and an overflow give no value, as does a minus sign for an
// unsigned type.
template <class Number> std::optional<Number> number(std::string_view field) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// Empty fields are kept, so n tabs give n + 1 views and a row without an artist still has seven.
// The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Only this folder and what is inside it: a line naming anything else is not ours.
bool isInside(const std::optional<std::string>& path, const std::string& folder, bool orItself) {
    // The character after the prefix must be a slash with something behind it: for /m, the path
    // /m/a passes, while /m2/a and /m/ fail.
    return path && path->compare(0, folder.size(), folder) == 0 && path->find('\0') == std::string::npos &&
           (path->size() == folder.size() ? orItself
                                          : (*path)[folder.size()] == '/' && path->size() > folder.size() + 1);
}

std::optional<MusicFolderCache::Folder> parseFolder(const std::vector<std::string_view>& fields,
                                                    const std::string& folder) {
    auto path = unescaped(fields[0]);
    auto modified = number<int64_t>(fields[1]);
    if (!isInside(path, folder, true) || !modified) {
        return std::nullopt;
    }
    return MusicFolderCache::Folder{std::move(*path), *modified};
}

// The field order is the one write produces; the three texts may be empty, the numbers may not.
std::optional<MusicFolderCache::Row> parseRow(const std::vector<std::string_view>& fields, const std::string& folder) {
    auto path = unescaped(fields[0]);
    auto size = number<int64_t>(fields[1]);
    auto modified = number<int64_t>(fields[2]);
    auto title = unescaped(fields[3]);
    auto album = unescaped(fields[4]);
    auto artist = unescaped(fields[5]);
    auto time = number<uint64_t>(fields[6]);
    if (!isInside(path, folder, false) || !size || !modified || !title || !album || !artist || !time) {
        return std::nullopt;
    }
    return MusicFolderCache::Row{std::move(*path),   *size, *modified, std::move(*title), std::move(*album),
                                 std::move(*artist), *time};
}

} // namespace

MusicFolderCache::Contents MusicFolderCache::read(const std::string& file, const std::string& folder) {
    auto data = fnd::FileSystem::readPlacedFile(file, kMaximumBytes);
    if (!data) {
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    const size_t headerEnd = text.find('\n');
    // The header constant holds no line end, so once starts_with has passed, headerEnd is at least
    // its length and the subtraction cannot wrap. A folder name that fails to unescape compares
    // unequal and is refused too.
    if (headerEnd == std::string_view::npos || !text.starts_with(kHeader) ||
        unescaped(text.substr(kHeader.size(), headerEnd - kHeader.size())) != folder) {
        return {};
    }
    // A line of two fields is a folder's, one of seven a file's.
    Contents contents;
    for (size_t start = headerEnd + 1; start < text.size();) {
        const size_t end = text.find('\n', start);
        // Written lines all finish with a line end, so a last line without one means a truncated
        // file. The count is tested before parsing, which bounds both lists together.
        if (end == std::string_view::npos ||
            contents.rows.size() + contents.folders.size() == 2 * MusicLibrary::kMaximumItems) {
            return {}; // cut short or too long: not what we wrote
        }
        const std::vector<std::string_view> fields = split(text.substr(start, end - start));
        if (fields.size() == 2) {
            auto folderLine = parseFolder(fields, folder);
            if (!folderLine) {
                return {};
            }
            contents.folders.push_back(std::move(*folderLine));
        } else {
            // Any field count other than two or seven becomes an empty row and is refused below,
            // where rows also have their own cap, half of the combined one.
            auto row = fields.size() == 7 ? parseRow(fields, folder) : std::nullopt;
            if (!row || contents.rows.size() == MusicLibrary::kMaximumItems) {
                return {};
            }
            contents.rows.push_back(std::move(*row));
        }
        start = end + 1;
    }
    return contents;
}

fnd::Status MusicFolderCache::write(const std::string& file, const std::string& folder, const Contents& contents) {
    std::string text(kHeader);
    appendField(text, folder);
    text += '\n';
    for (const Folder& each : contents.folders) {
        appendField(text, each.path);
        // Digits and a minus sign need no escaping, so numbers are appended directly.
        text += '\t' + std::to_string(each.modified) + '\n';
    }
    for (const Row& row : contents.rows) {
        appendField(text, row.path);
        text += '\t' + std::to_string(row.size) + '\t' + std::to_string(row.modified) + '\t';
        appendField(text, row.title);
        text += '\t';
        appendField(text, row.albumTitle);
        text += '\t';
        appendField(text, row.artistName);
        text += '\t' + std::to_string(row.totalTime) + '\n';
    }
    // A failure here returns before the cache file is touched. Both modes ask for access by the
    // owner alone.
    if (fnd::Status made = fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(file), 0700);
        !made.ok()) {
        return made;
    }
    return fnd::FileSystem::writeAtomically(file, text, 0600);
}

} // namespace media
