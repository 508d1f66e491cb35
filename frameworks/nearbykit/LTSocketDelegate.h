#pragma once

class LTSocket;

// Told of each connection an LTSocket accepts, on the run loop the socket listens on.
class LTSocketDelegate {
public:
    virtual ~LTSocketDelegate() = default;
    // `fd` is non-blocking and close-on-exec; the delegate owns it from here on.
    virtual void socketDidAcceptNewSocket(LTSocket& socket, int fd) = 0;
};
