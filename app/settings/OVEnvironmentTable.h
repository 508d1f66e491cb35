#pragma once

#include <string>
#include <vector>

// One entry of an environment struct: its name and whether the program installed it.
struct OVEnvironmentEntry {
    std::string name;
    bool isSet = false;
    // Left empty, the entry answers with a complete default of its own layer (the shared store, the device
    // manager, the desktop's URL handler), which is what the running program needs; such an entry need not be set.
    bool hasDefault = false;
};

// The entries of one environment struct. Rows are added by the setters' own definitions
// (OV_ENVIRONMENT_SETTER), so an entry with a setter is listed without a second list to keep in step, and the
// program's start-up check sees every entry a missing line would leave empty.
template <typename Environment> class OVEnvironmentTable {
public:
    using IsSet = bool (*)(const Environment& installed);

    static bool list(const char* name, IsSet isSet, bool hasDefault = false) {
        rows().push_back({name, isSet, hasDefault});
        return true;
    }

    static std::vector<OVEnvironmentEntry> entries(const Environment& installed) {
        std::vector<OVEnvironmentEntry> result;
        result.reserve(rows().size());
        for (const Row& row : rows()) {
            result.push_back({row.name, row.isSet(installed), row.hasDefault});
        }
        return result;
    }

private:
    struct Row {
        const char* name;
        IsSet isSet;
        bool hasDefault;
    };

    static std::vector<Row>& rows() {
        static std::vector<Row> table;
        return table;
    }
};

// Defines `Environment::setter`, which stores through the file's own `setEntry`, and lists `member` in the
// environment's table. Used at namespace scope in the environment's source file.
#define OV_ENVIRONMENT_SETTER(Environment, member, setter) OV_ENVIRONMENT_ENTRY(Environment, member, setter, false)
// The same for an entry whose empty answer is a complete default of the environment's own layer.
#define OV_ENVIRONMENT_SETTER_WITH_DEFAULT(Environment, member, setter)                                                \
    OV_ENVIRONMENT_ENTRY(Environment, member, setter, true)

#define OV_ENVIRONMENT_ENTRY(Environment, member, setter, hasDefault)                                                  \
    [[maybe_unused]] static const bool member##IsListed = OVEnvironmentTable<Environment>::list(                       \
        #member, [](const Environment& installed) { return static_cast<bool>(installed.member); }, hasDefault);        \
    void Environment::setter(decltype(member) entry) {                                                                 \
        setEntry(&Environment::member, std::move(entry));                                                              \
    }
