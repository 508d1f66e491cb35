// Predicate formats come from code, but their arguments and %K key paths come from the user's searches and from
// files. The parser must answer every input with a predicate or a clear error, and a predicate it accepts must run:
// a fetch that fails after a successful parse means the parser let through something SQLite cannot take.
//
// Input: up to eight argument selectors, a newline, then the format; without a newline the whole input is the
// format, with a few common arguments.

#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct Store {
    std::string folder;
    std::shared_ptr<store::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<store::ManagedObjectContext> context;

    ~Store() {
        context.reset();
        coordinator.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

std::shared_ptr<store::ManagedObjectModel> libraryModel() {
    using store::AttributeType;
    auto model = std::make_shared<store::ManagedObjectModel>(1);
    model->entity("Song")
        .attribute("identifier", AttributeType::String, {.indexed = true})
        .attribute("name", AttributeType::String)
        .attribute("source", AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute("rating", AttributeType::Double)
        .attribute("cover", AttributeType::Binary)
        .attribute("added", AttributeType::Date)
        .attribute("liked", AttributeType::Boolean)
        .toMany("lists", "List", "songs")
        .toOne("play", "Play", "song");
    model->entity("List")
        .attribute("identifier", AttributeType::String)
        .attribute("name", AttributeType::String)
        .toMany("songs", "Song", "lists")
        .toMany("children", "List", "parent")
        .toOne("parent", "List", "children");
    model->entity("Play")
        .attribute("count", AttributeType::Integer64)
        .attribute("date", AttributeType::Date)
        .toOne("song", "Song", "play");
    return model;
}

// One store for the whole run, with a few rows so that fetches walk real joins.
Store& sharedStore() {
    static Store* shared = [] {
        auto* made = new Store;
        std::string pattern = (std::filesystem::temp_directory_path() / "predicate-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        made->folder = pattern;
        made->coordinator = std::make_shared<store::PersistentStoreCoordinator>(libraryModel());
        if (!made->coordinator->addPersistentStore(made->folder + "/Library.storedata").ok()) {
            std::abort();
        }
        made->context = store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue,
                                                          made->coordinator);
        auto list = made->context->insertNewObject("List");
        list->setValue("name", "Jazz");
        for (const std::string& name : {std::string("So What"), std::string("Blue in Green"), std::string("a\0b", 3)}) {
            auto song = made->context->insertNewObject("Song");
            song->setValue("name", fnd::Value(name));
            song->setValue("added", fnd::Date(100));
            list->addObject("songs", song);
        }
        if (!made->context->save().ok()) {
            std::abort();
        }
        std::atexit([] { delete shared; });
        return made;
    }();
    return *shared;
}

fnd::Value argument(uint8_t selector) {
    switch (selector % 12) {
    case 0:
        return fnd::Value("So What");
    case 1:
        return fnd::Value(std::string("a\0b", 3));
    case 2:
        return fnd::Value(int64_t{3});
    case 3:
        return fnd::Value(-2.5);
    case 4:
        return fnd::Value(fnd::Date(100));
    case 5:
        return fnd::Value(fnd::Data{0, 1, 2});
    case 6:
        return fnd::Value(fnd::Array{fnd::Value("So What"), fnd::Value(std::string("a\0b", 3)), fnd::Value()});
    case 7:
        return fnd::Value(fnd::Array{fnd::Value(int64_t{1}), fnd::Value(2.0), fnd::Value(fnd::Date(100))});
    case 8:
        return fnd::Value("lists.name");
    case 9:
        return fnd::Value("play.count");
    case 10:
        return fnd::Value(true);
    default:
        return fnd::Value();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<fnd::Value> arguments;
    const size_t newline = input.substr(0, 9).find('\n');
    if (newline != std::string_view::npos) {
        for (size_t i = 0; i < newline; ++i) {
            arguments.push_back(argument(static_cast<uint8_t>(input[i])));
        }
        input.remove_prefix(newline + 1);
    } else {
        arguments = {argument(0), argument(2)};
    }
    Store& store = sharedStore();
    for (const char* entity : {"Song", "List"}) {
        auto request = store.context->fetchRequest(entity);
        if (!request) {
            std::abort();
        }
        if (!request->setPredicate(input, arguments).ok()) {
            continue;
        }
        auto objects = store.context->execute(*request);
        // A predicate larger than one query may hold is refused with its own error; any other failure is a fault.
        if (!objects && objects.error().code() != static_cast<int64_t>(store::StoreErrorCode::PredicateTooLarge)) {
            std::fprintf(stderr, "a parsed predicate does not fetch: %s\n",
                         objects.error().localizedDescription().c_str());
            std::abort();
        }
    }
    return 0;
}
