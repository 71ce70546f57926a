#include "container/QNHandleFile.h"

#include "container/QNHandleBuf.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn {

using container::QNBuf;
using container::QNFile;

namespace {

constexpr QNText kInvalidFile{"\xce\xde\xd0\xa7\xce\xc4\xbc\xfe\xbe\xe4\xb1\xfa", "无效文件句柄"};
using texts::kInvalidBuf;
constexpr QNText kWriteFailed{"\xd0\xb4\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc", "写文件失败"};
constexpr QNText kCloseFailed{"\xb9\xd8\xb1\xd5\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc", "关闭文件失败"};
constexpr QNText kTexts[] = {kInvalidFile, kInvalidBuf, kWriteFailed, kCloseFailed};

#include "container/QNHandleFileTable.h"

}  // namespace

QNOrderTable QNHandleFile::orders() const { return orderTable(kOrders); }
QNTextList QNHandleFile::texts() const { return textList(kTexts); }

QNHandleFile::~QNHandleFile() { reset(); }

void QNHandleFile::reset() { files.clear(); }

QNHandleFile* QNHandleFile::parent() { return parentLib.get(script->getParentScript(), getName()); }

QNHandleBuf* QNHandleFile::getHandleBuf() { return bufLib.get(script, "QNHandleBuf"); }

QNFile* QNHandleFile::createFile(const std::string& path, const std::string& mode) {
    std::unique_ptr<QNFile> file = QNFile::open(path, mode);
    return file ? files.add(std::move(file)) : nullptr;
}

void QNHandleFile::destroyFile(const QNObject* fp) { files.erase(fp); }

QNFile* QNHandleFile::findFile(const QNObject* fp) {
    if (!fp) return nullptr;
    for (QNHandleFile* lib = this; lib; lib = lib->parent())
        if (QNFile* found = lib->files.find(fp)) return found;
    return nullptr;
}

QNFile* QNHandleFile::inputFile(QNOrder* o) {
    QNFile* file = findFile(o->getParam(1)->toHandle());
    if (!file) onRunError(o, kInvalidFile.gbk);
    return file;
}

QNBuf* QNHandleFile::inputBuf(QNOrder* o, std::size_t i) { return qn::inputBuf(*this, getHandleBuf(), o, i); }

bool QNHandleFile::fsize(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, static_cast<double>(QNFile::sizeOf(o->getParam(1)->toString())));
}

bool QNHandleFile::fopen(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    // A failed open still completes: the null handle is the script's answer.
    return finishHandle(s, o, createFile(o->getParam(1)->toString(), o->getParam(2)->toString()));
}

bool QNHandleFile::fcheck(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, checkFile(o->getParam(1)->toHandle()) ? 1 : 0);
}

bool QNHandleFile::fclose(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNFile* file = inputFile(o);
    if (!file) return false;
    // Only this script's own streams close here; a failed close keeps the
    // handle, so the retry reports the same failure.
    if (files.find(file)) {
        if (!file->close()) {
            onRunError(o, kCloseFailed.gbk);
            return false;
        }
        destroyFile(file);
    }
    return succeed(s, o);
}

bool QNHandleFile::fread(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNFile* file = inputFile(o);
    if (!file) return false;
    QNBuf* buf = inputBuf(o, 2);
    if (!buf) return false;
    const bool whole = file->readBlock(*buf, o->getParam(3)->toUint());
    return finishNumber(s, o, whole ? 1 : 0);
}

bool QNHandleFile::fwrite(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNFile* file = inputFile(o);
    if (!file) return false;
    const QNBuf* buf = inputBuf(o, 2);
    if (!buf) return false;
    if (!file->writeAll(*buf)) {
        onRunError(o, kWriteFailed.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleFile::createDir(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, QNCommon::createDir(o->getParam(1)->toString().c_str()) ? 1 : 0);
}

}  // namespace qn
