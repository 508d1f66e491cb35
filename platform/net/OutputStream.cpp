/*
 * Forwards the writing end's calls to a StreamCore, which holds the state and does the work. The
 * stream itself adds only lifetime: destroying it closes the core. The core must not be null, as
 * no call checks it.
 */
#include "platform/net/OutputStream.h"

#include "platform/net/StreamCore.h"

#include <utility>

namespace net {

OutputStream::OutputStream(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}

OutputStream::~OutputStream() {
    // Closed explicitly because another shared_ptr may keep the core alive. After a close() by the
    // caller this is a second call.
    core_->close();
}

void OutputStream::setEventHandler(EventHandler handler) {
    core_->setEventHandler(std::move(handler));
}

void OutputStream::schedule(fnd::RunLoop& loop, std::string_view mode) {
    core_->schedule(loop, mode);
}

void OutputStream::open() {
    core_->open();
}

void OutputStream::close() {
    core_->close();
}

StreamStatus OutputStream::status() const {
    return core_->status();
}

int OutputStream::error() const {
    return core_->error();
}

bool OutputStream::hasSpaceAvailable() const {
    return core_->hasSpaceAvailable();
}

std::ptrdiff_t OutputStream::write(const std::uint8_t* bytes, std::size_t length) {
    return core_->write(bytes, length);
}

} // namespace net
