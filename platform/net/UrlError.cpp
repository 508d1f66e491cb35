/*
 * Builds an error of the URL domain, adding the failing address to its info only when the caller
 * gave a non-empty one.
 */
#include "platform/net/UrlError.h"

#include "platform/foundation/Value.h"

namespace net {

fnd::Error makeUrlError(int code, const std::string& description, const std::string& url) {
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::Error::kLocalizedDescriptionKey, description);
    if (!url.empty())
        info.set(kErrorFailingUrlStringKey, url);
    return fnd::Error(kUrlErrorDomain, code, info);
}

} // namespace net
