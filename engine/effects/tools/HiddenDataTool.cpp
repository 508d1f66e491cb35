// Writes one of the bundle's hidden data files from a readable property list. By default the list is stored as a
// keyed archive and the archive scrambled as a whole, as the program's data store expects; with --plain the
// property list's XML text itself is scrambled, as the effects' data store reads it.
//
//   orvo_effects_data_tool [--plain] <input.plist> <output.data>

#include "engine/effects/LTQuickPlay.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>
#include <string>

namespace {

int fail(const std::string& what, const fnd::Error& error) {
    std::fprintf(stderr, "orvo_effects_data_tool: %s: %s\n", what.c_str(), error.localizedDescription().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool plain = argc == 4 && std::string(argv[1]) == "--plain";
    if (argc != 3 && !plain) {
        std::fprintf(stderr, "usage: %s [--plain] <input.plist> <output.data>\n",
                     argc > 0 ? argv[0] : "orvo_effects_data_tool");
        return 2;
    }
    const std::string input = argv[plain ? 2 : 1];
    const std::string output = argv[plain ? 3 : 2];
    fnd::Expected<fnd::Value> value = fnd::PropertyList::readFile(input);
    if (!value) {
        return fail(input, value.error());
    }
    // Re-encoded rather than copied, so that the shipped text is a checked, canonical property list.
    fnd::Expected<fnd::Data> bytes = plain ? fnd::PropertyList::encode(*value, fnd::PropertyList::Format::Xml)
                                           : fnd::KeyedArchive::archivedData(*value);
    if (!bytes) {
        return fail(input, bytes.error());
    }
    const std::optional<fnd::Data> scrambled = LTQuickPlay().playerData(*bytes);
    if (!scrambled) {
        std::fprintf(stderr, "orvo_effects_data_tool: %s: nothing to write\n", input.c_str());
        return 1;
    }
    if (fnd::Status made = fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(output)); !made) {
        return fail(output, made.error());
    }
    if (fnd::Status written = fnd::FileSystem::writeAtomically(output, *scrambled); !written) {
        return fail(output, written.error());
    }
    return 0;
}
