// Writes one of the bundle's hidden data files: reads a property list, stores it as a keyed archive and scrambles
// the archive as a whole, as the program's data store expects.
//
//   orvo_hidden_data_tool <input.plist> <output.data>

#include "app/core/LTQuickPlay.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>
#include <string>

namespace {

int fail(const std::string& what, const fnd::Error& error) {
    std::fprintf(stderr, "orvo_hidden_data_tool: %s: %s\n", what.c_str(), error.localizedDescription().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <input.plist> <output.data>\n", argc > 0 ? argv[0] : "orvo_hidden_data_tool");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    fnd::Expected<fnd::Value> value = fnd::PropertyList::readFile(input);
    if (!value) {
        return fail(input, value.error());
    }
    fnd::Expected<fnd::Data> archive = fnd::KeyedArchive::archivedData(*value);
    if (!archive) {
        return fail(input, archive.error());
    }
    const std::optional<fnd::Data> scrambled = LTQuickPlay().playerData(*archive);
    if (!scrambled) {
        std::fprintf(stderr, "orvo_hidden_data_tool: %s: nothing to write\n", input.c_str());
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
