#pragma once

#include "platform/audio/units/AudioFileReader.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/media/ChannelFoldDown.h"

#include <memory>

namespace media {

// A file read through a fold-down: what a player node reads when the file's channels are not the chain's. It
// answers the file's frames in the output's channels, each a weighted sum of the file's (`ChannelFoldDown`), so that
// a node that drops extra channels and silences missing ones gets every channel of the file where it belongs.
// Reads happen where the file's own happen (a player node's reader thread), never on a render thread.
class FoldedFileReader : public au::AudioFileReader {
public:
    FoldedFileReader(std::shared_ptr<au::AudioFileReader> file, ChannelFoldDown fold);

    au::StreamDescription processingFormat() const override;
    int64_t length() const override { return file_->length(); }
    au::OSStatus read(int64_t startFrame, uint32_t frames, au::BufferList& into, uint32_t* framesRead) override;

    const ChannelFoldDown& fold() const { return fold_; }

private:
    std::shared_ptr<au::AudioFileReader> file_;
    ChannelFoldDown fold_;
    au::BufferListStorage scratch_;
};

} // namespace media
