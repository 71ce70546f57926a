#include "net/QNHandleNet.h"

#include <vector>

#include "container/QNHandleBuf.h"
#include "frame/QNFrameTexts.h"
#include "frame/QNGameFrame.h"
#include "net/QNDownFileMgr.h"
#include "net/QNNetTexts.h"
#include "net/QNNetService.h"
#include "net/QNScriptClient.h"
#include "runtime/QNFormat.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

using namespace texts;

// The limit is also written out in kTooManyBufs and in the usage text of clientSend (dataBuf0 to
// dataBuf9), so the three change together.
constexpr unsigned kMaxSendBufs = 10;

constexpr QNText kTexts[] = {kNoClient, kClientTaken, kTooManyBufs, kInvalidBuf, kCannotGet, kCannotPop};

#include "net/QNHandleNetTable.h"

}  // namespace

QNOrderTable QNHandleNet::orders() const { return orderTable(kOrders); }
QNTextList QNHandleNet::texts() const { return textList(kTexts); }

net::QNScriptClient* QNHandleNet::client(QNArgs& a) {
    uint32_t id = a.uns(1);
    net::QNScriptClient* c = net::QNNetService::of(*QNGameFrame::of(a.script())).getScriptClient(id);
    if (!c) a.fail(formatArea(1024, kNoClient.gbk, static_cast<unsigned long>(id)));
    return c;
}

bool QNHandleNet::clientCreate(QNArgs& a) {
    uint32_t id = a.uns(1);
    std::string url = a.text(2);
    std::string domain = a.text(3);
    uint32_t port = a.uns(4);
    uint32_t recvSize = a.uns(5);
    if (!net::QNNetService::of(*QNGameFrame::of(a.script())).createScriptClient(id, url, domain, port, recvSize))
        a.fail(formatArea(1024, kClientTaken.gbk, static_cast<unsigned long>(id)));
    return a.done();
}

bool QNHandleNet::clientStart(QNArgs& a) {
    client(a)->start();
    return a.done();
}

bool QNHandleNet::clientSend(QNArgs& a) {
    net::QNScriptClient* c = client(a);
    const unsigned count = a.count() - 1;
    a.check(count <= kMaxSendBufs, kTooManyBufs);
    QNHandleBuf* bufs = buffers.get(a.script(), "QNHandleBuf");
    const container::QNBuf* payload[kMaxSendBufs];
    for (unsigned i = 0; i < count; ++i) payload[i] = bufArg(a, bufs, 2 + i);
    c->send(payload, count);
    return a.done();
}

bool QNHandleNet::clientGetRecvData(QNArgs& a) {
    net::QNScriptClient* c = client(a);
    // Compared in 64 bits: offset + size never wraps around.
    uint64_t offset = a.uns(2);
    uint64_t size = a.uns(3);
    a.check(offset + size <= c->getRecvLen(), kCannotGet);
    container::QNBuf* b = buffers.get(a.script(), "QNHandleBuf")->createBuf();
    if (size > 0) b->write(c->getRecvData() + offset, static_cast<uint32_t>(size));
    b->setPos(0);
    return a.doneHandle(b);
}

bool QNHandleNet::clientPopRecvData(QNArgs& a) {
    net::QNScriptClient* c = client(a);
    uint32_t size = a.uns(2);
    a.check(size <= c->getRecvLen(), kCannotPop);
    c->setPopSize(size);
    return a.done();
}

bool QNHandleNet::clientClose(QNArgs& a) {
    client(a)->close();
    return a.done();
}

bool QNHandleNet::down(QNArgs& a) {
    QNDownFileMgr::getSingleton().add(a.text(1).c_str(), a.text(2).c_str());
    return a.done();
}

bool QNHandleNet::downPercent(QNArgs& a) { return a.doneNumber(QNDownFileMgr::getSingleton().getPercent()); }

}  // namespace qn
