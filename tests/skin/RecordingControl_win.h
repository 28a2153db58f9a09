// A bare control for the window tests: it sits in a window's object list at a rectangle and records every
// UiEvent it receives, so routing can be checked before any real control exists.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "skin/ObjectList.h"
#include "skin/UiObject.h"

struct RecordingControl : UiObject {
    struct Event {
        int code;
        std::intptr_t a;
        bool operator==(const Event&) const = default;
    };

    RecordingControl(HWND host, UiObjectId parent, UiRect rect, bool focusable = true) {
        id = Register(false);
        ui.host = host;
        ui.parent = parent;
        UiObject* p = FindUiObject(parent);
        ui.level = p ? p->ui.level + 1 : 1;
        ui.visible = true;
        ui.focusable = focusable;
        ui.windowRect = ui.clipRect = rect;
        Objects().InsertControl(id, parent);
    }
    ~RecordingControl() override {
        if (int position = Objects().Find(id)) Objects().Remove(position);
    }
    std::intptr_t EventMethod(int code, std::intptr_t a, std::intptr_t) override {
        if (code != UiEvent::kOtherMessage) events.push_back({code, a});
        return 0;
    }
    // The codes received, in order, without the "other message" traffic.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Event& e : events) codes.push_back(e.code);
        return codes;
    }
    bool Got(int code) const {
        for (const Event& e : events)
            if (e.code == code) return true;
        return false;
    }
    UiObjectId id = 0;
    std::vector<Event> events;
};
