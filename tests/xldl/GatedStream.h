// GatedStreams — stand-in connections for https addresses (plugged in with SetSecureStreamFactory while
// a GatedStreams lives) that serve a generated file by range at once, as the file server would
// (https://any.host/gen/<seed>/<size>/<name>), but hold every request after the first few at a gate until
// the test opens it: connections still being made. They ignore Abort altogether, playing the worst case
// of a connection whose abort was lost while it was being made.
#pragma once

#include <condition_variable>
#include <mutex>

namespace xldltest {

class GatedStreams {
public:
    explicit GatedStreams(int freeRequests);
    ~GatedStreams();
    GatedStreams(const GatedStreams&) = delete;
    GatedStreams& operator=(const GatedStreams&) = delete;

    int Waiting() const;  // requests held at the gate now
    void Open();          // lets every held and later request through
};

}  // namespace xldltest
