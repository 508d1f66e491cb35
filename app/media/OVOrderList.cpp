#include "app/media/OVOrderList.h"

#include "app/media/OVOrderListArchive.h"
#include "app/settings/OVConstants.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"

namespace {

// The archived array, when the data is a readable archive of plain values whose root is an array short enough.
// The keyed-archive reader is the checked one: it refuses every class but the plain value classes.
std::optional<fnd::Array> archivedArray(const fnd::Value& data) {
    const fnd::Data* bytes = data.asData();
    if (bytes == nullptr || bytes->empty()) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> root = fnd::KeyedArchive::unarchivedValue(*bytes);
    if (!root) {
        return std::nullopt;
    }
    const fnd::Array* array = root->asArray();
    if (array == nullptr || array->size() > OVOrderList::kMaximumEntries) {
        return std::nullopt;
    }
    return *array;
}

std::optional<OVOrderListArchive::List> directList(const fnd::Value& data) {
    const fnd::Data* bytes = data.asData();
    return bytes == nullptr ? std::nullopt : OVOrderListArchive::read(*bytes);
}

std::optional<std::vector<std::string>> stringsOf(const fnd::Array& array) {
    std::vector<std::string> identifiers;
    identifiers.reserve(array.size());
    for (const fnd::Value& entry : array) {
        const std::string* identifier = entry.asString();
        if (identifier == nullptr) {
            return std::nullopt;
        }
        identifiers.push_back(*identifier);
    }
    return identifiers;
}

// A record is exactly {"MediaId": string, "MediaSource": integer}; a dictionary with anything more or less is not
// one of ours.
std::optional<OVMixedSourceRecord> recordOf(const fnd::Value& entry) {
    const fnd::Dictionary* fields = entry.asDictionary();
    if (fields == nullptr || fields->size() != 2) {
        return std::nullopt;
    }
    const std::string* mediaId = entry[OVOrderList::kMediaIdKey].asString();
    const fnd::Value& mediaSource = entry[OVOrderList::kMediaSourceKey];
    if (mediaId == nullptr || !mediaSource.isInteger()) {
        return std::nullopt;
    }
    return OVMixedSourceRecord{*mediaId, mediaSource.intValue()};
}

} // namespace

std::optional<std::vector<std::string>> OVOrderList::identifiers(const fnd::Value& data) {
    if (std::optional<OVOrderListArchive::List> list = directList(data)) {
        if (list->records) {
            return std::nullopt;
        }
        std::vector<std::string> identifiers;
        identifiers.reserve(list->entries.size());
        for (OVMixedSourceRecord& entry : list->entries) {
            identifiers.push_back(std::move(entry.mediaId));
        }
        return identifiers;
    }
    const std::optional<fnd::Array> array = archivedArray(data);
    if (!array) {
        return std::nullopt;
    }
    return stringsOf(*array);
}

std::optional<std::vector<OVMixedSourceRecord>> OVOrderList::records(const fnd::Value& data) {
    if (std::optional<OVOrderListArchive::List> list = directList(data)) {
        return std::move(list->entries);
    }
    const std::optional<fnd::Array> array = archivedArray(data);
    if (!array) {
        return std::nullopt;
    }
    // One damaged entry costs only itself: a queue of thousands must not come back empty for it. A bare
    // identifier is a stored local item, as in an identifier list.
    std::vector<OVMixedSourceRecord> records;
    records.reserve(array->size());
    for (const fnd::Value& entry : *array) {
        if (const std::string* identifier = entry.asString()) {
            records.push_back({*identifier, 0});
        } else if (std::optional<OVMixedSourceRecord> record = recordOf(entry)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

std::optional<fnd::Data> OVOrderList::archive(const std::vector<std::string>& identifiers) {
    if (identifiers.size() > kMaximumEntries) {
        return std::nullopt;
    }
    if (std::optional<fnd::Data> direct = OVOrderListArchive::write(identifiers)) {
        return direct;
    }
    fnd::Array array;
    array.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return OVConstants::archiveObject(fnd::Value(std::move(array)));
}

std::optional<fnd::Data> OVOrderList::archive(const std::vector<OVMixedSourceRecord>& records) {
    if (records.size() > kMaximumEntries) {
        return std::nullopt;
    }
    if (std::optional<fnd::Data> direct = OVOrderListArchive::write(records)) {
        return direct;
    }
    fnd::Array array;
    array.reserve(records.size());
    for (const OVMixedSourceRecord& record : records) {
        array.emplace_back(
            fnd::Value{{kMediaIdKey, fnd::Value(record.mediaId)}, {kMediaSourceKey, fnd::Value(record.mediaSource)}});
    }
    return OVConstants::archiveObject(fnd::Value(std::move(array)));
}
