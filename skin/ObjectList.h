// ObjectList — the one process-wide list of live windows and controls, in tree order.
//
// The list is a sequence of window groups; a group is the window's descendants followed by the window's own
// (negative) id. A new window goes to position 1, so the newest window's group comes first. Inside a group,
// descendants come before their ancestors and newer siblings before older ones, so the first match in list
// order is the top-most object: hit testing walks from position 1, and composing walks from a window's own
// position back towards position 1 to draw from the bottom-most to the top-most.
//
// An object's subtree is the run of entries directly before it whose level is greater than its own.
// Positions are 1-based; 0 means "not in the list".
#pragma once

#include <cstdint>
#include <vector>

#include "skin/UiObject.h"

class ObjectList {
public:
    [[nodiscard]] const std::vector<UiObjectId>& Entries() const noexcept { return entries_; }
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(entries_.size()); }
    // The id at a 1-based position; 0 outside.
    [[nodiscard]] UiObjectId At(int position) const noexcept;
    // The 1-based position of the id, or 0.
    [[nodiscard]] int Find(UiObjectId id) const noexcept;

    // A new window at position 1.
    void InsertWindow(UiObjectId window);
    // A new control into its parent's group, as the parent's newest child (its level must be set).
    // False when the parent is not in the list.
    bool InsertControl(UiObjectId control, UiObjectId parent);
    // First position of the subtree of the entry at `position` (the position itself when it has none).
    [[nodiscard]] int SubtreeStart(int position) const noexcept;
    // Removes the entry at `position` with its subtree: every one of them receives UiEvent 2 first, in list
    // order; event handlers may remove entries themselves meanwhile. Returns how many entries were removed.
    int Remove(int position);
    // Sends the event to every entry of the subtree of the entry at `position` (not to the entry itself).
    void SendToDescendants(int position, int code, std::intptr_t a = 0, std::intptr_t b = 0);
    // Takes the control and its subtree out and puts them under a new parent as its newest child, keeping
    // their order and shifting their levels. False when either is missing or the parent lies inside the
    // subtree.
    bool MoveUnder(UiObjectId control, UiObjectId newParent);

    // Forgets everything without sending events (tests start from an empty list).
    void ClearForTests() { entries_.clear(); }

private:
    [[nodiscard]] static int LevelOf(UiObjectId id) noexcept;
    [[nodiscard]] int InsertionPoint(int parentPosition, int level) const noexcept;  // 0-based index

    std::vector<UiObjectId> entries_;
};

// The process's list.
ObjectList& Objects();

// The operations under their established names.
inline int FindInObjectList(UiObjectId id) { return Objects().Find(id); }
inline int RemoveFromObjectList(int position) { return Objects().Remove(position); }
inline void SendToDescendants(int position, int code, std::intptr_t a = 0, std::intptr_t b = 0) {
    Objects().SendToDescendants(position, code, a, b);
}
