#pragma once

namespace hal::test {

// While one lives, this process acts as the test account (see TestAccount): its real and effective ids are the
// account's, so that what a test runs in-process meets the private server as the user's own programs do (the client
// refuses a server folder that is not its user's), and the files it writes are the account's. Root stays the saved
// id, so that the last one to end can come back; nested ones share one switch. Nothing changes when the account is
// this process's own.
//
// Processes started meanwhile must drop the saved id too (DesktopTestServer::spawn does).
class ActingAsTestAccount {
public:
    ActingAsTestAccount();
    ~ActingAsTestAccount();
    ActingAsTestAccount(const ActingAsTestAccount&) = delete;
    ActingAsTestAccount& operator=(const ActingAsTestAccount&) = delete;

    // False when the switch failed (the process stays as it was).
    bool isActing() const { return acting_; }

private:
    bool acting_ = false;
};

} // namespace hal::test
