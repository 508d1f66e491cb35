// A store file is outside data too: a disk error, a copy cut short or another program can leave any bytes at its
// path. Opening must either take the store or refuse it; a refused file that looks like a damaged store is left
// exactly as it was (a copy is kept aside), and a store that opens answers fetches and saves without a crash.
//
// Input: the bytes of a store file of the model below. With ORVO_FUZZ_WRITE_SEEDS=<folder> the program writes a
// sound store and one with a zeroed interior page there as seeds, and exits.

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::shared_ptr<store::ManagedObjectModel> libraryModel() {
    using store::AttributeType;
    auto model = std::make_shared<store::ManagedObjectModel>(1);
    model->entity("Song")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("name", AttributeType::String)
        .attribute("rating", AttributeType::Double)
        .toMany("lists", "List", "songs");
    model->entity("List").attribute("name", AttributeType::String).toMany("songs", "Song", "lists");
    return model;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scratch folder the inputs are written to, removed at exit by the static that owns its name, so the removal
// never reads a name that is already destroyed.
class ScratchFolder {
public:
    ScratchFolder() : path_((std::filesystem::temp_directory_path() / "store-fuzz-XXXXXX").string()) {
        if (!mkdtemp(path_.data())) {
            std::abort();
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& folder() {
    static const ScratchFolder made;
    return made.path();
}

void writeSeeds(const std::string& into) {
    const std::string sound = into + "/store.storedata";
    {
        auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(libraryModel());
        if (!coordinator->addPersistentStore(sound).ok()) {
            std::abort();
        }
        auto context =
            store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue, coordinator);
        auto list = context->insertNewObject("List");
        list->setValue("name", "Jazz");
        for (int i = 0; i < 60; ++i) {
            auto song = context->insertNewObject("Song");
            song->setValue("identifier", "song " + std::to_string(i));
            song->setValue("name", std::string(120, static_cast<char>('a' + i % 26)));
            list->addObject("songs", song);
        }
        if (!context->save().ok()) {
            std::abort();
        }
    }
    std::string bytes = contentsOf(sound);
    const size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    const size_t page = bytes.size() / pageSize / 2;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * pageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * pageSize), '\0');
    std::ofstream(into + "/store-zeroed-page.storedata", std::ios::binary) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* into = std::getenv("ORVO_FUZZ_WRITE_SEEDS")) {
        writeSeeds(into);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
        std::filesystem::remove(entry.path(), ec);
    }
    const std::string path = folder() + "/Library.storedata";
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary) << input;

    auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(libraryModel());
    const fnd::Status opened = coordinator->addPersistentStore(path);
    if (!opened) {
        // A damaged store is kept as it was, or moved aside whole; it is never rewritten.
        if (opened.error().code() == static_cast<int64_t>(store::StoreErrorCode::StoreDamaged) &&
            std::filesystem::exists(path, ec) && contentsOf(path) != input) {
            std::fprintf(stderr, "a refused store was written to\n");
            std::abort();
        }
        return 0;
    }
    auto context =
        store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue, coordinator);
    for (const char* entity : {"Song", "List"}) {
        if (auto request = context->fetchRequest(entity)) {
            (void)context->execute(*request);
        }
    }
    if (auto list = context->insertNewObject("List")) {
        list->setValue("name", "new");
        (void)context->save();
    }
    return 0;
}
