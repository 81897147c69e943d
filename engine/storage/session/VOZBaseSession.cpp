/*
 * Keeps a session's named objects in one vector of owned pointers. SetObject replaces the first
 * object with the same key or appends; the getters return borrowed pointers found by linear scan;
 * DeleteObject frees an object by id. Objects with id -1 are keyed by their upper-cased name, all
 * others by id.
 */
#include "engine/storage/session/VOZBaseSession.h"

#include "engine/foundation/VOZStrUtils.h"

namespace voz {

// An id of -1 makes SetObject match this object by name rather than by id.
TVOZSessionNamedObject::TVOZSessionNamedObject(const std::string& Name)
    : FObjectID(-1), FName(Name.substr(0, MaxNameLength)) {}

TVOZSessionNamedObject::TVOZSessionNamedObject(int32_t ObjectID) : FObjectID(ObjectID) {}

TVOZBaseSession::TVOZBaseSession() = default;

TVOZBaseSession::~TVOZBaseSession() = default;

int32_t TVOZBaseSession::IndexOfID(int32_t id) const {
    for (size_t i = 0; i < FSessionNamedObjectList.size(); ++i)
        if (FSessionNamedObjectList[i]->ObjectID() == id) return static_cast<int32_t>(i);
    return -1;
}

int32_t TVOZBaseSession::IndexOfName(const std::string& ObjectName) const {
    // Upper-cased once here, while each listed name is upper-cased again on every scan.
    const std::string wanted = AnsiUpperCase(ObjectName);
    for (size_t i = 0; i < FSessionNamedObjectList.size(); ++i)
        if (AnsiUpperCase(FSessionNamedObjectList[i]->Name()) == wanted) return static_cast<int32_t>(i);
    return -1;
}

void TVOZBaseSession::SetObject(std::unique_ptr<TVOZSessionNamedObject> Value) {
    if (!Value) return;
    const int32_t i = Value->ObjectID() == -1 ? IndexOfName(Value->Name()) : IndexOfID(Value->ObjectID());
    // Make room first, so that appending cannot fail after the old object
    // is gone: the session never loses a value it held.
    FSessionNamedObjectList.reserve(FSessionNamedObjectList.size() + 1);
    // Replacing moves the key to the end: with three objects and a match at index 1, the count
    // stays three and Value becomes the last.
    if (i >= 0) FSessionNamedObjectList.erase(FSessionNamedObjectList.begin() + i);
    FSessionNamedObjectList.push_back(std::move(Value));
}

TVOZSessionNamedObject* TVOZBaseSession::GetObjectByName(const std::string& ObjectName) {
    const int32_t i = IndexOfName(ObjectName);
    return i < 0 ? nullptr : FSessionNamedObjectList[static_cast<size_t>(i)].get();
}

TVOZSessionNamedObject* TVOZBaseSession::GetObjectByID(int32_t id) {
    const int32_t i = IndexOfID(id);
    return i < 0 ? nullptr : FSessionNamedObjectList[static_cast<size_t>(i)].get();
}

void TVOZBaseSession::DeleteObject(int32_t id) {
    const int32_t i = IndexOfID(id);
    if (i >= 0) FSessionNamedObjectList.erase(FSessionNamedObjectList.begin() + i);
}

}  // namespace voz
