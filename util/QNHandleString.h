#pragma once

#include "runtime/QNHandler.h"

namespace qn {

// Text functions for scripts. Script strings are byte strings (the game's
// texts are GBK): lengths, positions and substrings count bytes, and case
// conversion touches single ASCII letters only. No state of its own.
class QNHandleString : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    bool toLower(QNScript* s, QNOrder* o);
    bool toUpper(QNScript* s, QNOrder* o);
    bool ord(QNScript* s, QNOrder* o);
    bool chr(QNScript* s, QNOrder* o);
    bool strSub(QNScript* s, QNOrder* o);
    bool strLen(QNScript* s, QNOrder* o);
    bool toText(QNScript* s, QNOrder* o);
    bool strFind(QNScript* s, QNOrder* o);
    bool strReplace(QNScript* s, QNOrder* o);
};

}  // namespace qn
