#include "app/radio/RadiolineCountry.h"

#include "app/radio/RadiolineJson.h"

RadiolineCountry::RadiolineCountry(const fnd::Value& json)
    : permalink_(RadiolineJson::text(json, "permalink")), name_(RadiolineJson::text(json, "name")),
      logo_(RadiolineJson::text(json, "logo")) {}

std::shared_ptr<RadiolineCountry> RadiolineCountry::make(const fnd::Value& json) {
    return std::make_shared<RadiolineCountry>(json);
}

std::string RadiolineCountry::countryCode() const {
    std::string_view path = permalink_;
    // A trailing separator belongs to no component.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    size_t slash = path.rfind('/');
    std::string code(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // ASCII only: a locale's rules (a Turkish dotless i) must not change a code.
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return code;
}
