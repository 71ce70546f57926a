#pragma once

#include <string>
#include <vector>

#include "runtime/QNHandler.h"
#include "runtime/QNObject.h"

namespace qntest {

// A library of orders for testing the interpreter itself:
//   step      counts and advances
//   wait      waits `waits` runs (status protocol), then advances
//   fail      reports a library error ("probe failed") and returns false
//   raise     reads its first input as a number (a handle raises)
//   setH      makes its result a handle to a live object
//   exhaust   fails an allocation (throws std::bad_alloc)
//   overlong  asks a string for more than it may hold (throws std::length_error)
class ProbeLibrary : public qn::QNHandler {
public:
    ~ProbeLibrary() override;
    qn::QNOrderTable orders() const override;

    bool step(qn::QNScript* s, qn::QNOrder* o);
    bool wait(qn::QNScript* s, qn::QNOrder* o);
    bool fail(qn::QNScript* s, qn::QNOrder* o);
    bool raise(qn::QNScript* s, qn::QNOrder* o);
    bool setH(qn::QNScript* s, qn::QNOrder* o);
    bool exhaust(qn::QNScript* s, qn::QNOrder* o);
    bool overlong(qn::QNScript* s, qn::QNOrder* o);

    int steps = 0;
    int waits = 1;
    int resets = 0;
    void reset() override { ++resets; }

private:
    std::vector<qn::QNObject*> objects;
};

}  // namespace qntest
