#pragma once

namespace qn {

// A subsystem above the frame that the frame drives without knowing it: one
// turn at the end of every update, and a shutdown before the scripts go.
class QNFrameService {
public:
    virtual ~QNFrameService() = default;

    virtual void poll() = 0;
    // Finishes outstanding work; whatever it still runs must not start more.
    virtual void shutdown() = 0;
};

}  // namespace qn
