/*
 * Fills a music store from a child process and tells the parent how far it got. Both loops build a
 * batch, call addItems, wait for its completion and then write the batch number to the progress
 * descriptor. run gives up at the first failed add, while runWriter waits for a go byte before
 * each add and carries on after a failed one.
 */
#include "app/media/testsupport/MediaImportChild.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/Eventually.h"

#include <cstdio>
#include <unistd.h>

namespace media::test {

std::string MediaImportChild::identifierOf(int batch, int index) {
    return "import-" + std::to_string(batch) + "-" + std::to_string(index);
}

int MediaImportChild::batchOf(const std::string& identifier) {
    int batch = -1;
    int index = -1;
    // sscanf ignores trailing text and accepts leading zeros, so the numbers are turned back into
    // an identifier and compared: "import-3-7x" parses as 3 and 7 but rebuilds as "import-3-7" and
    // is refused.
    if (std::sscanf(identifier.c_str(), "import-%d-%d", &batch, &index) != 2 ||
        identifierOf(batch, index) != identifier) {
        return -1;
    }
    return batch;
}

int MediaImportChild::run(const std::string& storePath) {
    auto coordinator = OVMusicLocalStoreCoordinator::make(storePath);
    for (int batch = 0; batch < kBatches; ++batch) {
        OVMusicLocalStoreCoordinator::Items items;
        for (int index = 0; index < kBatchSize; ++index) {
            items.push_back(OVTestMedia::make(identifierOf(batch, index)));
        }
        bool done = false;
        bool failed = false;
        coordinator->addItems(items, nullptr, true, [&](std::optional<fnd::Error> error) {
            failed = error.has_value();
            done = true;
        });
        if (!fnd::test::eventually([&] { return done; }) || failed) {
            return 1;
        }
        // Counted before the next batch is written: the store queue runs one operation after another.
        coordinator->recordPlay(items.front());
        // The line tells the parent that the batch's add has completed; it says nothing of the
        // play, which was only just requested.
        const std::string line = std::to_string(batch) + "\n";
        if (write(kProgressDescriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return 1;
        }
    }
    // An empty block run synchronously on the store queue returns after the work queued before it,
    // so the last batch's play is handled before the process exits.
    coordinator->dispatchQueue()->sync([] {});
    return 0;
}

std::vector<std::string> MediaImportChild::writerBatch(int writer, int batch) {
    std::vector<std::string> identifiers;
    for (int index = 0; index < kWriterBatchSize; ++index) {
        // For writer 2 and batch 3, index 9 gives "shared-3-9", which every writer adds, and index
        // 10 gives "writer-2-3-10", which is its own.
        identifiers.push_back(index < kSharedPerBatch ? "shared-" + std::to_string(batch) + "-" + std::to_string(index)
                                                      : "writer-" + std::to_string(writer) + "-" +
                                                            std::to_string(batch) + "-" + std::to_string(index));
    }
    return identifiers;
}

int MediaImportChild::runWriter(const std::string& storePath, int writer) {
    auto coordinator = OVMusicLocalStoreCoordinator::make(storePath);
    int failures = 0;
    for (int batch = 0; batch < kWriterBatches; ++batch) {
        OVMusicLocalStoreCoordinator::Items items;
        for (const std::string& identifier : writerBatch(writer, batch)) {
            items.push_back(OVTestMedia::make(identifier));
        }
        char go = 0;
        // The batch is already built here, so the add follows the go byte at once. A parent that
        // closes its end makes read return 0, which ends the writer with exit code 1.
        if (read(kGoDescriptor, &go, 1) != 1) {
            return 1;
        }
        bool done = false;
        coordinator->addItems(items, nullptr, false, [&](std::optional<fnd::Error> error) {
            if (error) {
                std::fprintf(stderr, "writer %d, batch %d: %s\n", writer, batch, error->localizedDescription().c_str());
                // A failed add is counted and its batch still reported, so a progress line means
                // "answered"; only the exit code tells whether every add succeeded.
                ++failures;
            }
            done = true;
        });
        if (!fnd::test::eventually([&] { return done; })) {
            return 1;
        }
        const std::string line = std::to_string(batch) + "\n";
        if (write(kProgressDescriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return 1;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace media::test
