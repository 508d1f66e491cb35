#pragma once

#include <cstdint>

namespace net::test {

// A connected TCP pair on 127.0.0.1, both ends non-blocking and close-on-exec, for tests of code that works on a
// socket. Ends still held are closed by the destructor; take one to hand it to code that closes it itself.
class SocketPairFixture {
public:
    SocketPairFixture();
    ~SocketPairFixture();
    SocketPairFixture(const SocketPairFixture&) = delete;
    SocketPairFixture& operator=(const SocketPairFixture&) = delete;

    // The connecting end and the accepted end; -1 once taken or closed.
    int client() const { return client_; }
    int server() const { return server_; }
    int takeClient();
    int takeServer();
    void closeClient();
    void closeServer();
    // Closes the client end with a reset (SO_LINGER 0) instead of an orderly end.
    void resetClient();

private:
    int client_ = -1;
    int server_ = -1;
};

} // namespace net::test
