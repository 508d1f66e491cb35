#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The product's web addresses by name, from the site-links table the build ships. A name the table lacks gives an
// empty address, which callers do not open. Main thread only.
class OVSiteLinks {
public:
    static constexpr const char* kBlogKey = "Blog";
    static constexpr const char* kWebsiteKey = "Website";
    static constexpr const char* kEffectInterruptArticleKey = "EffectInterruptArticle";
    static constexpr const char* kDownloadHelpWebStoreKey = "DownloadHelpWebStore";

    static std::string link(std::string_view key);
    // Scheme and host of a link ("https://blog.example.com"); empty when the link is missing or not a web address.
    static std::string origin(std::string_view key);
    static std::string kDownloadHelpWebStore() { return link(kDownloadHelpWebStoreKey); }
    static std::string effectInterruptArticle() { return link(kEffectInterruptArticleKey); }

    // Tests use a table of their own; nullopt goes back to the shipped one.
    static void setTable(std::optional<fnd::Value> table);
};
