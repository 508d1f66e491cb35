#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/RadiolineObject.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Value;
}
namespace net {
class HttpTask;
}
class Radios;

// A country of the catalogue, listed by its upper-case country code. Main thread only.
class RadiolineCountry : public RadiolineObject, public OVDataStoreItem {
public:
    using RadiosCompletion = std::function<void(std::shared_ptr<Radios>, std::optional<fnd::Error>)>;

    explicit RadiolineCountry(const fnd::Value& json);
    static std::shared_ptr<RadiolineCountry> make(const fnd::Value& json);

    const std::string& permalink() const { return permalink_; }
    const std::string& countryName() const { return name_; }
    // The address of the country's flag; may be empty.
    const std::string& logo() const { return logo_; }
    // The permalink's last path component, upper case: the "country" of the country's station searches.
    std::string countryCode() const;

    std::string identifier() const override { return countryCode(); }
    std::string name() const override { return name_; }
    bool isCollection() const override { return false; }

    // The first page of the country's stations, stamped with its search and size so the next page can follow. The
    // handle becomes the country's current request.
    std::shared_ptr<net::HttpTask> fetchRadios(uint16_t pageSize, RadiosCompletion completion);

private:
    std::string permalink_;
    std::string name_;
    std::string logo_;
};
