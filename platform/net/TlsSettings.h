#pragma once

#include "platform/security/Identity.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net {

// Extra trust anchors and a client identity, parsed once and put into each TLS context libcurl makes. The system
// store stays in use and chain and host-name checks stay on: anchors only add to what is trusted. Internal.
class TlsSettings {
public:
    // nullptr when there is nothing to add to libcurl's own set-up. Unparsable input is left out (and logged).
    static std::shared_ptr<const TlsSettings> make(const std::vector<std::string>& anchorsPem,
                                                   const std::optional<sec::Identity>& identity);
    ~TlsSettings();
    TlsSettings(const TlsSettings&) = delete;
    TlsSettings& operator=(const TlsSettings&) = delete;

    // Installs the context hook on a curl easy handle; the settings must outlive the transfer.
    void install(void* curl) const;

    struct Impl;

private:
    TlsSettings();
    std::unique_ptr<Impl> impl_;
};

} // namespace net
