/*
 * Opens a described set of shared libraries with dlopen and finds functions in them with dlsym
 * when they are first needed. The constructor only stores the description; load() runs resolve()
 * under once_, and symbol() reaches load() through available(), so a caller needs no set-up call.
 * failure_ and addresses_ are written only inside that one guarded run, which is why they can be
 * read afterwards without a lock. openLibraries() and loadedPath() are static and use no state of
 * a set.
 */
#include "platform/foundation/SharedLibrary.h"

#include "platform/foundation/Log.h"

#include <dlfcn.h>
#include <link.h>

#include <memory>
#include <utility>

namespace fnd {

SharedLibrary::SharedLibrary(std::string logComponent, std::string unavailablePrefix,
                             std::vector<std::vector<std::string>> libraries, std::vector<Symbol> symbols,
                             Prepare prepare)
    : logComponent_(std::move(logComponent)), unavailablePrefix_(std::move(unavailablePrefix)),
      libraries_(std::move(libraries)), symbols_(std::move(symbols)), prepare_(std::move(prepare)) {}

// release() gives up ownership for good, so no destructor ever runs on the set. Each call makes
// another one, hence the caller has to keep the reference.
SharedLibrary& SharedLibrary::forProcess(std::string logComponent, std::string unavailablePrefix,
                                         std::vector<std::vector<std::string>> libraries, std::vector<Symbol> symbols,
                                         Prepare prepare) {
    return *std::make_unique<SharedLibrary>(std::move(logComponent), std::move(unavailablePrefix), std::move(libraries),
                                            std::move(symbols), std::move(prepare))
                .release();
}

const std::string& SharedLibrary::load() {
    // A failed resolve() still returns normally, so it uses up once_ and is not retried. prepare_
    // runs inside the guarded call and must not call load() or symbol() on this set, which would
    // wait for itself.
    std::call_once(once_, [this] {
        failure_ = resolve();
        if (!failure_.empty()) {
            fnd::Log::error(logComponent_, failure_);
        } else if (prepare_) {
            prepare_(addresses_);
        }
    });
    return failure_;
}

// The range check comes first, so an index past the list answers null without opening anything.
void* SharedLibrary::symbol(size_t index) {
    return index < symbols_.size() && available() ? addresses_[index] : nullptr;
}

std::string SharedLibrary::resolve() {
    std::vector<void*> handles;
    std::vector<std::string> names;
    if (std::string failure = openLibraries(unavailablePrefix_, libraries_, handles, &names); !failure.empty()) {
        return failure;
    }
    std::vector<void*> addresses(symbols_.size());
    for (size_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& symbol = symbols_[i];
        if (symbol.library >= handles.size()) {
            return unavailablePrefix_ + symbol.name + " is in no library of the set";
        }
        addresses[i] = ::dlsym(handles[symbol.library], symbol.name);
        if (!addresses[i]) {
            return unavailablePrefix_ + names[symbol.library] + " has no " + symbol.name;
        }
    }
    // Published only whole: a set with a missing function answers no address at all.
    addresses_ = std::move(addresses);
    return {};
}

std::string SharedLibrary::openLibraries(std::string_view unavailablePrefix,
                                         const std::vector<std::vector<std::string>>& libraries,
                                         std::vector<void*>& handles, std::vector<std::string>* openedNames) {
    handles.clear();
    if (openedNames) {
        openedNames->clear();
    }
    for (const std::vector<std::string>& sonames : libraries) {
        std::string reasons;
        void* handle = nullptr;
        for (const std::string& soname : sonames) {
            // RTLD_NOW makes an undefined function fail here rather than at its first call;
            // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
            handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) {
                if (openedNames) {
                    openedNames->push_back(soname);
                }
                break;
            }
            // dlerror() has to be read before the next dlopen, which would replace the message.
            const char* why = ::dlerror();
            reasons += (reasons.empty() ? "" : "; ") + (why ? std::string(why) : soname + " cannot be opened");
        }
        if (!handle) {
            return std::string(unavailablePrefix) + (sonames.empty() ? std::string("a library has no name") : reasons);
        }
        handles.push_back(handle);
    }
    return {};
}

std::string SharedLibrary::loadedPath(std::string_view name) {
    struct Search {
        std::string_view wanted;
        std::string found;
    } search{name, {}};
    // The loader's own list, not /proc/self/maps: a data file mapped under a library's name is not the library.
    auto visit = [](dl_phdr_info* info, size_t, void* context) -> int {
        auto& search = *static_cast<Search*>(context);
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        const size_t slash = path.rfind('/');
        const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
        // An empty name is a prefix of every file name, so it is made to match nothing. "libz.so"
        // matches "/usr/lib/libz.so.1" by its last component.
        if (search.wanted.empty() || !file.starts_with(search.wanted)) {
            return 0;
        }
        search.found = path;
        return 1;
    };
    ::dl_iterate_phdr(visit, &search);
    return search.found;
}

} // namespace fnd
