/*
 * Keeps one process-wide map from ids to live UiObjects and answers lookups, event sends and
 * inherited shown and disabled queries from it. Register takes ids from two counters, and the
 * destructor unregisters, so an id of a gone object finds nothing. Both queries follow ui.parent
 * through FindUiObject.
 */
#include "skin/UiObject.h"

#include <unordered_map>

namespace {

struct Registry {
    std::unordered_map<UiObjectId, UiObject*> objects;
    // Neither counter is ever reset or stepped back, so the first control gets 1, the next 2, and
    // so on.
    UiObjectId nextControl = 1;
    // Windows count down: the first gets -1, the second -2.
    UiObjectId nextWindow = -1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

UiObject::~UiObject() { Unregister(); }

UiObjectId UiObject::Register(bool window) {
    // Drops any earlier entry first, so a second Register leaves only the new id findable.
    Unregister();
    Registry& r = TheRegistry();
    objectId_ = window ? r.nextWindow-- : r.nextControl++;
    r.objects[objectId_] = this;
    return objectId_;
}

void UiObject::Unregister() {
    // Id 0 means not registered, so a repeated call or the destructor after Unregister does
    // nothing.
    if (objectId_ == 0) return;
    TheRegistry().objects.erase(objectId_);
    objectId_ = 0;
}

UiObject* FindUiObject(UiObjectId id) {
    if (id == 0) return nullptr;
    const auto& objects = TheRegistry().objects;
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
}

std::intptr_t SendUiEvent(UiObjectId id, int code, std::intptr_t a, std::intptr_t b) {
    if (id <= 0) return 0;  // windows take window messages, not events
    UiObject* object = FindUiObject(id);
    return object ? object->EventMethod(code, a, b) : 0;
}

bool IsShownObject(UiObjectId id) {
    // Bounded walk up the parents: a cycle (which the list never builds) cannot hang the UI thread.
    for (int depth = 0; depth < 1000; ++depth) {
        UiObject* object = FindUiObject(id);
        if (!object) return false;
        // A window ends the walk as shown without its own visible flag being read.
        if (object->IsWindowObject()) return true;
        if (!object->ui.visible) return false;
        id = object->ui.parent;
    }
    return false;
}

bool IsDisabledObject(UiObjectId id) {
    for (int depth = 0; depth < 1000; ++depth) {
        UiObject* object = FindUiObject(id);
        if (!object) return false;
        // Checked before the window test, so a window whose SelfDisabled is true makes all its
        // descendants disabled.
        if (object->SelfDisabled()) return true;
        if (object->IsWindowObject()) return false;
        id = object->ui.parent;
    }
    return false;
}
