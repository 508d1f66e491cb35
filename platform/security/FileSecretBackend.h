#pragma once

#include "platform/security/SecretBackend.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace sec {

// Items in one file of the user's, for machines where no Secret Service runs. The file is protected by its
// permissions only (mode 0600, owned by the user, in a folder of mode 0700): anything running as the user can read
// it. It is never followed through a link, a file owned by another user or readable by others is refused, writes
// are atomic (a temporary file renamed over it), and every read-modify-write holds an advisory lock on a lock file
// beside it, so two processes never lose each other's items.
class FileSecretBackend : public SecretBackend {
public:
    // folder holds "Secrets.plist" and "Secrets.lock"; it is created (0700) when missing.
    explicit FileSecretBackend(std::string folder);

    static constexpr const char* kFileName = "Secrets.plist";
    static constexpr const char* kLockName = "Secrets.lock";
    static constexpr size_t kReadLimit = size_t{16} << 20;

    std::string name() const override { return "file " + path(); }
    std::string path() const { return folder_ + "/" + kFileName; }

    int32_t find(const SecretQuery& query, std::vector<SecretItem>& items) override;
    int32_t add(const SecretItem& item) override;
    int32_t update(const SecretQuery& query, const fnd::Data& data, const std::optional<std::string>& label) override;
    int32_t remove(const SecretQuery& query) override;

private:
    // Runs change on the stored list under the lock; writes the list back when change answers success and writes.
    int32_t withItems(const std::function<int32_t(std::vector<SecretItem>&, bool& write)>& change);
    int32_t load(std::vector<SecretItem>& items);
    int32_t save(const std::vector<SecretItem>& items);
    int32_t refuse(const std::string& why);

    std::string folder_;
    std::atomic<bool> refusalLogged_{false};
};

} // namespace sec
