/*
 * Orders with scripted outcomes that drive an interpreter through success, waiting, errors and
 * exceptions. The table binds each order name to a method; a method that finishes calls
 * nextOrder() and returns true, while wait and fail return false and leave the position alone.
 * Parameter 0 is the result variable and inputs start at 1.
 */
#include "support/ProbeLibrary.h"

#include <new>
#include <stdexcept>

#include "runtime/QNBuf.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qntest {

namespace {

const qn::QNOrderEntry kOrders[] = {
    {"step", qn::orderMethod(&ProbeLibrary::step), {"step();//count", "step();//count"}},
    {"wait", qn::orderMethod(&ProbeLibrary::wait), {"", ""}},
    {"fail", qn::orderMethod(&ProbeLibrary::fail), {"", ""}},
    {"raise", qn::orderMethod(&ProbeLibrary::raise), {"", ""}},
    {"setH", qn::orderMethod(&ProbeLibrary::setH), {"", ""}},
    {"exhaust", qn::orderMethod(&ProbeLibrary::exhaust), {"", ""}},
    {"overlong", qn::orderMethod(&ProbeLibrary::overlong), {"", ""}},
};

}  // namespace

ProbeLibrary::~ProbeLibrary() {
    for (qn::QNObject* o : objects) delete o;
}

qn::QNOrderTable ProbeLibrary::orders() const { return qn::orderTable(kOrders); }

bool ProbeLibrary::step(qn::QNScript* s, qn::QNOrder*) {
    ++steps;
    s->nextOrder();
    return true;
}

bool ProbeLibrary::wait(qn::QNScript* s, qn::QNOrder*) {
    // The count of waiting runs lives in the order status, not in the library. From status 0 with
    // waits at 1, the first run returns false and the second advances.
    if (s->getOrderStatus() < static_cast<uint32_t>(waits)) {
        s->setOrderStatus(s->getOrderStatus() + 1);
        return false;
    }
    s->nextOrder();
    return true;
}

bool ProbeLibrary::fail(qn::QNScript*, qn::QNOrder* o) {
    onRunError(o, "probe failed");
    return false;
}

bool ProbeLibrary::raise(qn::QNScript* s, qn::QNOrder* o) {
    o->getParam(1)->toNumber();
    s->nextOrder();
    return true;
}

bool ProbeLibrary::exhaust(qn::QNScript*, qn::QNOrder*) { throw std::bad_alloc(); }

bool ProbeLibrary::overlong(qn::QNScript*, qn::QNOrder*) { throw std::length_error("basic_string::_M_create"); }

bool ProbeLibrary::setH(qn::QNScript* s, qn::QNOrder* o) {
    // The library owns the buffer and deletes it in its destructor, so the handle must not be used
    // after that.
    objects.push_back(new qn::container::QNBuf);
    qn::QNVar* r = o->getParam(0);
    r->clearType();
    r->setType(qn::QNVar::kHandle);
    r->setValue(objects.back());
    s->nextOrder();
    return true;
}

}  // namespace qntest
