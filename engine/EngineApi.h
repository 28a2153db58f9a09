// EngineApi — the calls Quillet makes into the download engine library, as an interface so that the record
// objects and the Application stay portable and tests can stand in for the engine. EngineBinding (Windows)
// is the real one: it loads xldl.dll and forwards each call.
//
// Every call returns 0 when the engine cannot be reached (library or function missing). A task handle is the
// engine's 32-bit value, stored and passed back unchecked.
#pragma once

#include <cstdint>

using EngineTask = uint32_t;

class EngineApi {
public:
    virtual ~EngineApi() = default;

    virtual int32_t Init() = 0;
    // params: a filled EngineTaskParams record
    virtual EngineTask CreateTask(const void* params) = 0;
    virtual int32_t StartTask(EngineTask task) = 0;
    // info: an EngineTaskInfo record, overwritten by the engine; nonzero on success
    virtual int32_t QueryTaskInfoEx(EngineTask task, void* info) = 0;
    virtual int32_t StopTask(EngineTask task) = 0;
    virtual int32_t DeleteTask(EngineTask task) = 0;
    // text1..3 and text5: UTF-16LE with terminator; bytes4: passed as it is
    virtual int32_t CreateTaskByThunder(const void* text1, const void* text2, const void* text3, const void* bytes4,
                                        const void* text5) = 0;
    // text: UTF-16LE with terminator
    virtual int32_t CreateBtTaskByThunder(const void* text) = 0;
};
