#pragma once

#include <string>

namespace media::test {

// The second process of the two-process import test: it imports songs into a store file in batches, one addItems
// call per batch, and counts a play of each batch's first song, until it is done or killed.
class MediaImportChild {
public:
    // Where the parent names the store file.
    static constexpr const char* kStorePathVariable = "ORVO_MEDIA_IMPORT_STORE";
    // The descriptor the child reports each finished batch on, as one line with the batch's number.
    static constexpr int kProgressDescriptor = 3;
    static constexpr int kBatches = 20;
    static constexpr int kBatchSize = 100;

    static std::string identifierOf(int batch, int index);
    // The batch an identifier of identifierOf belongs to; -1 for any other text.
    static int batchOf(const std::string& identifier);

    // Runs the import over the store at `storePath`; returns the process's exit code.
    static int run(const std::string& storePath);
};

} // namespace media::test
