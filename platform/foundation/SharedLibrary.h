#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// A set of shared libraries the program opens on first use instead of having the loader map them at start, with the
// functions it calls in them. A start that never uses them then pays neither for mapping and relocating them nor
// for what they pull in. The set opens and resolves as a whole, once per process, or not at all.
class SharedLibrary {
public:
    // A function called through the set: the library it lives in (its place in the set) and its name.
    struct Symbol {
        size_t library;
        const char* name;
    };

    // Called once, right after every symbol resolved and before load() answers anyone, with the symbols' addresses
    // in the order given: for set-up the libraries need before their first use.
    using Prepare = std::function<void(const std::vector<void*>& addresses)>;

    // libraries: for each library of the set, in dependency order, the sonames it may go by, the preferred first.
    // A failure reads "<unavailablePrefix><why>" and is logged once under logComponent.
    SharedLibrary(std::string logComponent, std::string unavailablePrefix,
                  std::vector<std::vector<std::string>> libraries, std::vector<Symbol> symbols, Prepare prepare = {});
    // The same, made once and never destroyed, for the program's own sets: a worker thread may still call through a
    // set while the program exits, after function-local statics are gone. Hold it in a function-local static reference.
    static SharedLibrary& forProcess(std::string logComponent, std::string unavailablePrefix,
                                     std::vector<std::vector<std::string>> libraries, std::vector<Symbol> symbols,
                                     Prepare prepare = {});
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the libraries and resolves every symbol the first time it is asked, from any thread; later calls wait
    // for that one and answer its outcome. Empty when the set is ready, else the failure.
    const std::string& load();
    bool available() { return load().empty(); }

    // The address of a symbol by its place in the list; null when the set is unavailable or there is no such place.
    void* symbol(size_t index);

    // Opens each library from the first of its sonames that opens (RTLD_NOW | RTLD_LOCAL, never closed), in order,
    // and answers their handles and the sonames that opened. Stops at the first library none of whose sonames opens
    // and answers "<unavailablePrefix><the loader's reason for each of its sonames>"; empty on success.
    static std::string openLibraries(std::string_view unavailablePrefix,
                                     const std::vector<std::vector<std::string>>& libraries,
                                     std::vector<void*>& handles, std::vector<std::string>* openedNames = nullptr);

    // The path of a library loaded into this process whose file name begins with `name` ("libcurl", "libssl.so");
    // empty when there is none.
    static std::string loadedPath(std::string_view name);
    static bool isLoaded(std::string_view name) { return !loadedPath(name).empty(); }

private:
    std::string resolve();

    const std::string logComponent_;
    const std::string unavailablePrefix_;
    const std::vector<std::vector<std::string>> libraries_;
    const std::vector<Symbol> symbols_;
    const Prepare prepare_;
    std::once_flag once_;
    std::string failure_;
    std::vector<void*> addresses_;
};

} // namespace fnd

// Defines the C function `name` inside the program as a forwarder to the same-named function of a set opened with
// SharedLibrary: `address` is the expression that answers the real function's address (null when the set is
// unavailable), `fallback` what to answer then, so that a caller takes its error path instead of crashing. Hidden,
// so that it answers only the program's own calls: a test program that also links the library keeps the calls
// between that library's own parts direct. The redeclaration makes a signature that drifts from the library's
// header fail to compile.
#define ORVO_SHARED_LIBRARY_FORWARDER(address, fallback, result, name, parameters, arguments)                          \
    extern "C" __attribute__((visibility("hidden"))) result name parameters {                                          \
        auto real = reinterpret_cast<decltype(&::name)>(address);                                                      \
        if (!real) {                                                                                                   \
            return fallback;                                                                                           \
        }                                                                                                              \
        return real arguments;                                                                                         \
    }
