#pragma once

// Clears the stored web data before a social sign-in. The sign-ins run in the user's own browser, whose cookies and
// site data belong to the user: there is no web store of the product's to empty, so nothing is cleared.
class WebCacheCleaner {
public:
    static void clean();
};
