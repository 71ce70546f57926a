#pragma once

namespace qn {

// The process-wide store: global values, global arrays and dictionaries, the
// trace switch and the millisecond tick of script time.
class QNGlobal {
public:
    static QNGlobal& getSingleton();

    bool isTraceOn() const { return traceOn; }
    void setTraceOn(bool on) { traceOn = on; }

    // Milliseconds of script time since the store was created.
    double tick() const;

private:
    QNGlobal();

    double startTime;  // script clock reading at creation, ms
    bool traceOn = false;
};

}  // namespace qn
