#include "net/QNHandleNet.h"

#include <vector>

#include "container/QNHandleBuf.h"
#include "frame/QNGameFrame.h"
#include "net/QNDownFileMgr.h"
#include "net/QNNetService.h"
#include "net/QNScriptClient.h"
#include "runtime/QNFormat.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

constexpr unsigned kMaxSendBufs = 10;

constexpr QNText kNoClient{"clientID %lu \xb2\xbb\xb4\xe6\xd4\xda", "clientID %lu 不存在"};
constexpr QNText kClientTaken{"clientID %lu \xd6\xd8\xb6\xa8\xd2\xe5", "clientID %lu 重定义"};
constexpr QNText kTooManyBufs{"\xd7\xee\xb6\xe0\xc1\xac\xd0\xf8\xb7\xa2\xcb\xcd" "10\xb8\xf6\xca\xfd\xbe\xdd" "buf",
                              "最多连续发送10个数据buf"};
using texts::kInvalidBuf;
constexpr QNText kCannotGet{"\xc3\xbb\xd3\xd0\xd7\xe3\xb9\xbb\xb5\xc4\xca\xfd\xbe\xdd\xbf\xc9\xb9\xa9\xbb\xf1\xc8\xa1",
                            "没有足够的数据可供获取"};
constexpr QNText kCannotPop{"\xc3\xbb\xd3\xd0\xd7\xe3\xb9\xbb\xb5\xc4\xca\xfd\xbe\xdd\xbf\xc9\xb9\xa9\xc7\xe5\xb3\xf6",
                            "没有足够的数据可供清出"};
constexpr QNText kTexts[] = {kNoClient, kClientTaken, kTooManyBufs, kInvalidBuf, kCannotGet, kCannotPop};

#include "net/QNHandleNetTable.h"

}  // namespace

QNOrderTable QNHandleNet::orders() const { return orderTable(kOrders); }
QNTextList QNHandleNet::texts() const { return textList(kTexts); }

net::QNScriptClient* QNHandleNet::client(QNScript* s, QNOrder* o) {
    uint32_t id = o->getParam(1)->toUint();
    net::QNScriptClient* c = net::QNNetService::of(*QNGameFrame::of(s)).getScriptClient(id);
    if (!c) onRunError(o, formatArea(1024, kNoClient.gbk, static_cast<unsigned long>(id)));
    return c;
}

bool QNHandleNet::clientCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    uint32_t id = o->getParam(1)->toUint();
    std::string url = o->getParam(2)->toString();
    std::string domain = o->getParam(3)->toString();
    uint32_t port = o->getParam(4)->toUint();
    uint32_t recvSize = o->getParam(5)->toUint();
    if (!net::QNNetService::of(*QNGameFrame::of(s)).createScriptClient(id, url, domain, port, recvSize)) {
        onRunError(o, formatArea(1024, kClientTaken.gbk, static_cast<unsigned long>(id)));
        return false;
    }
    return succeed(s, o);
}

bool QNHandleNet::clientStart(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    net::QNScriptClient* c = client(s, o);
    if (!c) return false;
    c->start();
    return succeed(s, o);
}

bool QNHandleNet::clientSend(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    net::QNScriptClient* c = client(s, o);
    if (!c) return false;
    std::size_t count = o->inputCount() - 1;
    if (count > kMaxSendBufs) {
        onRunError(o, kTooManyBufs.gbk);
        return false;
    }
    QNHandleBuf* bufs = buffers.get(s, "QNHandleBuf");
    std::vector<const container::QNBuf*> payload;
    for (std::size_t i = 0; i < count; ++i) {
        const container::QNBuf* buf = inputBuf(*this, bufs, o, 2 + i);
        if (!buf) return false;
        payload.push_back(buf);
    }
    c->send(payload.data(), static_cast<unsigned>(payload.size()));
    return succeed(s, o);
}

bool QNHandleNet::clientGetRecvData(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    net::QNScriptClient* c = client(s, o);
    if (!c) return false;
    // Compared in 64 bits: offset + size never wraps around.
    uint64_t offset = o->getParam(2)->toUint();
    uint64_t size = o->getParam(3)->toUint();
    if (offset + size > c->getRecvLen()) {
        onRunError(o, kCannotGet.gbk);
        return false;
    }
    container::QNBuf* b = buffers.get(s, "QNHandleBuf")->createBuf();
    if (size > 0) b->write(c->getRecvData() + offset, static_cast<uint32_t>(size));
    b->setPos(0);
    return finishHandle(s, o, b);
}

bool QNHandleNet::clientPopRecvData(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    net::QNScriptClient* c = client(s, o);
    if (!c) return false;
    uint32_t size = o->getParam(2)->toUint();
    if (size > c->getRecvLen()) {
        onRunError(o, kCannotPop.gbk);
        return false;
    }
    c->setPopSize(size);
    return succeed(s, o);
}

bool QNHandleNet::clientClose(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    net::QNScriptClient* c = client(s, o);
    if (!c) return false;
    c->close();
    return succeed(s, o);
}

bool QNHandleNet::down(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDownFileMgr::getSingleton().add(o->getParam(1)->toString().c_str(), o->getParam(2)->toString().c_str());
    return succeed(s, o);
}

bool QNHandleNet::downPercent(QNScript* s, QNOrder* o) {
    return finishNumber(s, o, QNDownFileMgr::getSingleton().getPercent());
}

}  // namespace qn
