#pragma once

#include <string>
#include <vector>

namespace media::test {

// The second process of the two-process import test: it imports songs into a store file in batches, one addItems
// call per batch, and counts a play of each batch's first song, until it is done or killed.
class MediaImportChild {
public:
    // Where the parent names the store file.
    static constexpr const char* kStorePathVariable = "ORVO_MEDIA_IMPORT_STORE";
    // The descriptor the child reports each finished batch on, as one line with the batch's number.
    static constexpr int kProgressDescriptor = 3;
    // The descriptor a writer reads one byte from before each batch.
    static constexpr int kGoDescriptor = 4;
    static constexpr int kBatches = 20;
    static constexpr int kBatchSize = 100;

    static std::string identifierOf(int batch, int index);
    // The batch an identifier of identifierOf belongs to; -1 for any other text.
    static int batchOf(const std::string& identifier);

    // Runs the import over the store at `storePath`; returns the process's exit code.
    static int run(const std::string& storePath);

    // The writers of the many-writers test add songs to the library at the same time, one addItems call per batch;
    // the first kSharedPerBatch songs of each batch are the same for every writer, the rest its own.
    static constexpr const char* kWriterVariable = "ORVO_MEDIA_WRITER";
    static constexpr int kWriterBatches = 10;
    static constexpr int kWriterBatchSize = 100;
    static constexpr int kSharedPerBatch = 10;
    static std::vector<std::string> writerBatch(int writer, int batch);
    // Adds every batch of the writer to the library at `storePath`, each when told to go, and reports each on the
    // progress descriptor like the import; exit code 0 when every add succeeded.
    static int runWriter(const std::string& storePath, int writer);
};

} // namespace media::test
