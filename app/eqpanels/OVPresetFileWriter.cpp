/*
 * Writes a preset dictionary as a JSON file that appears under its final name only when complete.
 * write fetches the dictionary from the preset and writeInfo does the rest: it builds the text,
 * makes the folder, fills and flushes a temporary file there, then moves it to the first free
 * name. placeWithoutReplacing reports a taken name as EEXIST, which the numbering loop takes as
 * the signal to try the next one. The failure paths after the temporary file is created remove it
 * again.
 */
#include "app/eqpanels/OVPresetFileWriter.h"

#include "app/presets/OVEQPreset.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for what is added around the name: the temporary name comes to 208 bytes at most and
// "name (1000).json" to 212, below the usual limit of 255 for one path component.
constexpr size_t kMaximumNameBytes = 200;
constexpr const char* kDetailsKey = "PresetDetails";
constexpr const char* kNameKey = "PresetName";

// Writes everything or fails with errno set.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Puts the finished temporary file in place under `target` unless something is there already: EEXIST then.
int placeWithoutReplacing(const std::string& temporary, const std::string& target) {
    // The kernel checks and renames in one step. Testing for the file first would leave a gap in
    // which another program's file could appear and be replaced.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // File systems without the no-replace rename: a hard link fails the same way when the name is taken.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        return errno;
    }
    ::unlink(temporary.c_str());
    // After the link the file had two names; with the temporary one removed, the result is the
    // same as after the rename.
    return 0;
}

} // namespace

std::string OVPresetFileWriter::safeFileName(std::string_view presetName) {
    std::string name;
    for (size_t i = 0; i < presetName.size(); ++i) {
        // Taken as unsigned so that UTF-8 bytes from 0x80 up do not count as negative, and thus as
        // control characters, where char is signed.
        const unsigned char c = static_cast<unsigned char>(presetName[i]);
        // A pair of dots is consumed together and gives one "_", so "a/../b" becomes "a___b".
        if (presetName.substr(i, 2) == "..") {
            name += '_';
            ++i;
        } else if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
            name += '_';
        } else {
            name += static_cast<char>(c);
        }
    }
    // A leading dot would hide the file.
    size_t dots = name.find_first_not_of('.');
    name.erase(0, dots == std::string::npos ? name.size() : dots);
    if (name.size() > kMaximumNameBytes) {
        size_t cut = kMaximumNameBytes;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With 199
        // letters and a two-byte character, byte 200 is such a byte, so the cut moves to 199 and
        // drops the character whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name.empty() ? std::string("Preset") : name;
}

fnd::Expected<std::string> OVPresetFileWriter::write(const OVEQPreset& preset, const std::string& folder) {
    return writeInfo(preset.presetSaveInfo(), folder);
}

fnd::Expected<std::string> OVPresetFileWriter::writeInfo(const fnd::Value& saveInfo, const std::string& folder) {
    fnd::Value info = saveInfo;
    // A preset without gains still travels as an object with empty details, which the import accepts.
    if (!info[kDetailsKey].isDictionary()) {
        info.set(kDetailsKey, fnd::Value::dictionary());
    }
    fnd::Expected<std::string> json = fnd::Json::stringify(info, true);
    if (!json) {
        return json.error();
    }
    const std::string directory = folder.empty() ? fnd::Paths::desktop() : folder;
    if (fnd::Status made = fnd::FileSystem::createDirectories(directory); !made) {
        return made.error();
    }
    const std::string base = safeFileName(info[kNameKey].stringValue());

    // The whole file first, flushed, under a hidden name in the same folder; then one rename makes it appear.
    std::string temporary = directory + "/." + base + ".XXXXXX";
    // mkstemp replaces the X's in the string itself, so `temporary` holds the real name for the
    // later rename and unlink. It creates the file readable by its owner alone, hence the fchmod.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return fnd::FileSystem::posixError(errno, "Cannot write the preset file", directory + "/" + base + ".json");
    }
    ::fchmod(fd, 0644);
    const bool written = writeAll(fd, *json + "\n") && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may change errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return fnd::FileSystem::posixError(writeError, "Cannot write the preset file",
                                           directory + "/" + base + ".json");
    }
    // The first try has no number and the second is "Rock (2).json". Only EEXIST leads to another
    // try; other errors end the write.
    for (int attempt = 1; attempt <= kMaximumNameTries; ++attempt) {
        const std::string target = directory + "/" + base +
                                   (attempt == 1 ? std::string() : " (" + std::to_string(attempt) + ")") + "." +
                                   kFileExtension;
        const int error = placeWithoutReplacing(temporary, target);
        if (error == 0) {
            return target;
        }
        if (error != EEXIST) {
            ::unlink(temporary.c_str());
            return fnd::FileSystem::posixError(error, "Cannot write the preset file", target);
        }
    }
    ::unlink(temporary.c_str());
    return fnd::FileSystem::posixError(EEXIST, "Cannot write the preset file", directory + "/" + base + ".json");
}
