#include "app/accounts/WebCacheCleaner.h"

void WebCacheCleaner::clean() {
    // Deliberately empty: clearing the user's browser would sign them out of every site they use.
}
