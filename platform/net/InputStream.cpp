/*
 * Forwards each call to the shared StreamCore, which answers for status, errors and events;
 * nothing is checked or locked here, so the core must not be null.
 */
#include "platform/net/InputStream.h"

#include "platform/net/StreamCore.h"

#include <utility>

namespace net {

InputStream::InputStream(std::shared_ptr<StreamCore> core) : core_(std::move(core)) {}

// Runs after an explicit close() too, so the core has to accept a second close.
InputStream::~InputStream() {
    core_->close();
}

void InputStream::setEventHandler(EventHandler handler) {
    core_->setEventHandler(std::move(handler));
}

void InputStream::schedule(fnd::RunLoop& loop, std::string_view mode) {
    core_->schedule(loop, mode);
}

void InputStream::open() {
    core_->open();
}

void InputStream::close() {
    core_->close();
}

StreamStatus InputStream::status() const {
    return core_->status();
}

int InputStream::error() const {
    return core_->error();
}

bool InputStream::hasBytesAvailable() const {
    return core_->hasBytesAvailable();
}

std::ptrdiff_t InputStream::read(std::uint8_t* buffer, std::size_t max) {
    return core_->read(buffer, max);
}

} // namespace net
