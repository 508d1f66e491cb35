/*
 * Reads a file in its own channels into a scratch buffer, then folds the result into the caller's
 * buffers as 32-bit float at the file's sample rate.
 */
#include "platform/media/FoldedFileReader.h"

#include <algorithm>
#include <vector>

namespace media {

FoldedFileReader::FoldedFileReader(std::shared_ptr<au::AudioFileReader> file, ChannelFoldDown fold)
    : file_(std::move(file)), fold_(std::move(fold)) {}

au::StreamDescription FoldedFileReader::processingFormat() const {
    au::StreamDescription format = file_->processingFormat();
    return au::StreamDescription::float32(format.sampleRate, fold_.outputs());
}

au::OSStatus FoldedFileReader::read(int64_t startFrame, uint32_t frames, au::BufferList& into, uint32_t* framesRead) {
    *framesRead = 0;
    // The fold is indexed by channel on both sides, so too few output buffers or a file of another
    // channel count is refused before the read.
    if (into.count() < fold_.outputs() || file_->processingFormat().channelsPerFrame != fold_.inputs()) {
        return au::kErrParam;
    }
    // The scratch is kept between calls and allocated anew when a longer read comes.
    if (scratch_.bufferCount() != fold_.inputs() || scratch_.maxFrames() < frames) {
        scratch_.allocate(fold_.inputs(), 1, frames);
    }
    au::BufferList& source = scratch_.prepare(frames);
    const au::OSStatus status = file_->read(startFrame, frames, source, framesRead);
    // The cap keeps the fold within the frames asked for. Frames that came with an error are still
    // folded, and the status is passed on.
    const uint32_t got = std::min(*framesRead, frames);
    std::vector<const float*> from(fold_.inputs());
    for (uint32_t c = 0; c < fold_.inputs(); ++c) {
        from[c] = source.floats(c);
    }
    std::vector<float*> to(fold_.outputs());
    for (uint32_t c = 0; c < fold_.outputs(); ++c) {
        to[c] = into.floats(c);
    }
    fold_.apply(from.data(), to.data(), got);
    for (uint32_t c = 0; c < into.count(); ++c) {
        into[c].dataByteSize = got * static_cast<uint32_t>(sizeof(float));
    }
    return status;
}

} // namespace media
