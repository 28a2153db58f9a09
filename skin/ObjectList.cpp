#include "skin/ObjectList.h"

#include <algorithm>

ObjectList& Objects() {
    static ObjectList list;
    return list;
}

int ObjectList::LevelOf(UiObjectId id) noexcept {
    UiObject* object = FindUiObject(id);
    return object ? object->ui.level : 0;
}

UiObjectId ObjectList::At(int position) const noexcept {
    if (position < 1 || position > Count()) return 0;
    return entries_[static_cast<size_t>(position - 1)];
}

int ObjectList::Find(UiObjectId id) const noexcept {
    if (id == 0) return 0;
    auto it = std::find(entries_.begin(), entries_.end(), id);
    return it == entries_.end() ? 0 : static_cast<int>(it - entries_.begin()) + 1;
}

void ObjectList::InsertWindow(UiObjectId window) { entries_.insert(entries_.begin(), window); }

int ObjectList::InsertionPoint(int parentPosition, int level) const noexcept {
    const int parentIndex = parentPosition - 1;
    // The parent has children already when the entry just before it is one of them (descendants come
    // before their ancestors, so that entry is a child whenever the parent has any). The newest child then
    // goes to the start of the parent's subtree: after the first entry, scanning back, that is not deeper.
    if (parentIndex > 0 && LevelOf(entries_[static_cast<size_t>(parentIndex - 1)]) == level) {
        for (int i = parentIndex - 1; i >= 0; --i)
            if (LevelOf(entries_[static_cast<size_t>(i)]) < level) return i + 1;
        return 0;
    }
    return parentIndex;  // the first child: directly before its parent
}

bool ObjectList::InsertControl(UiObjectId control, UiObjectId parent) {
    const int parentPosition = Find(parent);
    if (parentPosition == 0) return false;
    const int at = InsertionPoint(parentPosition, LevelOf(parent) + 1);
    entries_.insert(entries_.begin() + at, control);
    return true;
}

int ObjectList::SubtreeStart(int position) const noexcept {
    if (position < 1 || position > Count()) return position;
    const int level = LevelOf(At(position));
    int start = position;
    while (start > 1 && LevelOf(At(start - 1)) > level) --start;
    return start;
}

int ObjectList::Remove(int position) {
    if (position < 1 || position > Count()) return 0;
    const int start = SubtreeStart(position);
    // Collected first: an object's handler may itself remove entries (a menu destroying its pop-ups), which
    // shifts every position.
    std::vector<UiObjectId> doomed(entries_.begin() + (start - 1), entries_.begin() + position);
    for (UiObjectId id : doomed)
        if (Find(id) != 0) SendUiEvent(id, UiEvent::kRemoved);
    int removed = 0;
    for (UiObjectId id : doomed) {
        auto it = std::find(entries_.begin(), entries_.end(), id);
        if (it != entries_.end()) {
            entries_.erase(it);
            ++removed;
        }
    }
    return removed;
}

void ObjectList::SendToDescendants(int position, int code, std::intptr_t a, std::intptr_t b) {
    if (position < 1 || position > Count()) return;
    const int start = SubtreeStart(position);
    std::vector<UiObjectId> targets(entries_.begin() + (start - 1), entries_.begin() + (position - 1));
    for (UiObjectId id : targets)
        if (Find(id) != 0) SendUiEvent(id, code, a, b);
}

bool ObjectList::MoveUnder(UiObjectId control, UiObjectId newParent) {
    const int position = Find(control);
    if (position == 0 || Find(newParent) == 0 || control == newParent) return false;
    const int start = SubtreeStart(position);
    std::vector<UiObjectId> block(entries_.begin() + (start - 1), entries_.begin() + position);
    if (std::find(block.begin(), block.end(), newParent) != block.end()) return false;  // into itself
    entries_.erase(entries_.begin() + (start - 1), entries_.begin() + position);
    // The whole subtree shifts by the same number of levels, so it stays one subtree under its new parent.
    const int delta = LevelOf(newParent) + 1 - LevelOf(control);
    for (UiObjectId id : block)
        if (UiObject* object = FindUiObject(id)) object->ui.level += delta;
    const int at = InsertionPoint(Find(newParent), LevelOf(newParent) + 1);
    entries_.insert(entries_.begin() + at, block.begin(), block.end());
    return true;
}
