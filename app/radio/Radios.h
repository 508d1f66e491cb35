#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/Radio.h"
#include "app/radio/RadioLineObjectNextPage.h"
#include "app/radio/RadiolinePage.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {
class HttpTask;
}

// A page of stations. Main thread only.
class Radios : public RadiolinePage<Radio>, public RadioLineObjectNextPage, public OVDataStoreItem {
public:
    using RadiosCompletion = std::function<void(std::shared_ptr<Radios>, std::optional<fnd::Error>)>;

    using RadiolinePage<Radio>::RadiolinePage;
    static std::shared_ptr<Radios> make(const fnd::Value& json) { return std::make_shared<Radios>(json); }

    std::string identifier() const override { return {}; }
    std::string name() const override { return "Radios"; }
    bool isCollection() const override { return true; }

    // The first 30 stations of the region of the user's locale (no region: no country), stamped for paging. The
    // handle is kept nowhere.
    static std::shared_ptr<net::HttpTask> fetchLocalRadios(RadiosCompletion completion);
};
