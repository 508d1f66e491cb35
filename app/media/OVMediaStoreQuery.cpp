/*
 * Builds a fetch piece by piece, then runs it: `where` extends the predicate and its arguments
 * together, and `execute` puts them on a request, returning the first error it meets.
 */
#include "app/media/OVMediaStoreQuery.h"

#include "platform/store/ManagedObjectContext.h"

OVMediaStoreQuery& OVMediaStoreQuery::matchingName(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return *this;
    }
    return where("name CONTAINS[c] %@", {fnd::Value(*text)});
}

OVMediaStoreQuery& OVMediaStoreQuery::where(const std::string& condition, std::vector<fnd::Value> values) {
    // Parentheses keep an OR inside its own condition: "a OR b" followed by "c" gives "(a OR b)
    // AND (c)". New text and new values both go last, so placeholders and arguments stay in the
    // same order.
    predicate = predicate.empty() ? condition : "(" + predicate + ") AND (" + condition + ")";
    for (fnd::Value& value : values) {
        arguments.push_back(std::move(value));
    }
    return *this;
}

fnd::Expected<OVMediaStoreQuery::Objects> OVMediaStoreQuery::execute(store::ManagedObjectContext& context) const {
    fnd::Expected<store::FetchRequest> request = context.fetchRequest(entity);
    if (!request) {
        return request.error();
    }
    if (!predicate.empty()) {
        if (fnd::Status status = request->setPredicate(predicate, arguments); !status) {
            return status.error();
        }
    }
    if (!sortDescriptors.empty()) {
        if (fnd::Status status = request->setSortDescriptors(sortDescriptors); !status) {
            return status.error();
        }
    }
    return context.execute(*request);
}
