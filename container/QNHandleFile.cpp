#include "container/QNHandleFile.h"

#include "container/QNContainerTexts.h"
#include "container/QNHandleBuf.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn {

using container::QNBuf;
using container::QNFile;

namespace {

using namespace texts;

constexpr QNText kTexts[] = {kInvalidFile, kInvalidBuf, kFileWriteFailed, kFileCloseFailed};

#include "container/QNHandleFileTable.h"

}  // namespace

QNOrderTable QNHandleFile::orders() const { return orderTable(kOrders); }
QNTextList QNHandleFile::texts() const { return textList(kTexts); }

QNHandleFile::~QNHandleFile() { reset(); }

void QNHandleFile::reset() { files.clear(); }

// The library of the same name in the parent script; a null result ends the walk in findFile.
QNHandleFile* QNHandleFile::parent() { return parentLib.get(script->getParentScript(), getName()); }

QNHandleBuf* QNHandleFile::getHandleBuf() { return bufLib.get(script, "QNHandleBuf"); }

QNFile* QNHandleFile::createFile(const std::string& path, const std::string& mode) {
    std::unique_ptr<QNFile> file = QNFile::open(path, mode);
    if (!file) return nullptr;
    markUsed();
    return files.add(std::move(file));
}

void QNHandleFile::destroyFile(const QNObject* fp) { files.erase(fp); }

// The nearest library wins. Here fp is only a lookup key; callers work with the QNFile returned,
// not with the handle they passed.
QNFile* QNHandleFile::findFile(const QNObject* fp) {
    if (!fp) return nullptr;
    for (QNHandleFile* lib = this; lib; lib = lib->parent())
        if (QNFile* found = lib->files.find(fp)) return found;
    return nullptr;
}

QNFile* QNHandleFile::fileAt(QNArgs& a) {
    const QNObject* handle = a.handle(1);
    return a.check(findFile(handle), kInvalidFile);
}

bool QNHandleFile::fsize(QNArgs& a) { return a.doneNumber(static_cast<double>(QNFile::sizeOf(a.text(1)))); }

bool QNHandleFile::fopen(QNArgs& a) {
    const std::string path = a.text(1);
    const std::string mode = a.text(2);
    // A failed open still completes: the null handle is the script's answer.
    return a.doneHandle(createFile(path, mode));
}

bool QNHandleFile::fcheck(QNArgs& a) { return a.doneFlag(checkFile(a.handle(1))); }

bool QNHandleFile::fclose(QNArgs& a) {
    QNFile* file = fileAt(a);
    // Only this script's own streams close here; a failed close keeps the
    // handle, so the retry reports the same failure.
    if (files.find(file)) {
        a.check(file->close(), kFileCloseFailed);
        destroyFile(file);
    }
    return a.done();
}

bool QNHandleFile::fread(QNArgs& a) {
    QNFile* file = fileAt(a);
    QNBuf* buf = bufArg(a, getHandleBuf(), 2);
    const bool whole = file->readBlock(*buf, a.uns(3));
    return a.doneFlag(whole);
}

bool QNHandleFile::fwrite(QNArgs& a) {
    QNFile* file = fileAt(a);
    const QNBuf* buf = bufArg(a, getHandleBuf(), 2);
    a.check(file->writeAll(*buf), kFileWriteFailed);
    return a.done();
}

bool QNHandleFile::createDir(QNArgs& a) { return a.doneFlag(QNCommon::createDir(a.text(1).c_str())); }

}  // namespace qn
