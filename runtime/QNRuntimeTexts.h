#pragma once

#include "runtime/QNText.h"

namespace qn {

// Texts of the runtime and the game frame, GBK bytes beside their meaning.
namespace texts {

inline constexpr QNText kTooFewParams{"%s()\xb2\xce\xca\xfd\xb2\xbb\xd7\xe3", "%s()参数不足"};
inline constexpr QNText kRunScriptOnly{"%s()\xd6\xbb\xd4\xca\xd0\xed\xd4\xdarunScript\xd6\xd0\xb5\xf7\xd3\xc3",
                                       "%s()只允许在runScript中调用"};
inline constexpr QNText kLoadFailed{"\xb4\xed\xce\xf3\xa3\xba\xbc\xd3\xd4\xd8 %s \xb4\xed\xce\xf3", "错误：加载 %s 错误"};
inline constexpr QNText kCannotCall{"\xb4\xed\xce\xf3\xa3\xba%s \xd6\xd0\xb2\xbb\xc4\xdc\xb5\xf7\xd3\xc3 %s()",
                                    "错误：%s 中不能调用 %s()"};
inline constexpr QNText kInterrupt{"\xb4\xed\xce\xf3\xa3\xba%s \xca\xd4\xcd\xbc\xb4\xf2\xb6\xcf %s \xb5\xc4\xd6\xb4\xd0\xd0",
                                   "错误：%s 试图打断 %s 的执行"};
// The one text for a buffer handle that names no buffer the script may use.
inline constexpr QNText kInvalidBuf{"\xce\xde\xd0\xa7" "buf", "无效buf"};

inline constexpr QNText kAll[] = {kTooFewParams, kRunScriptOnly, kLoadFailed, kCannotCall, kInterrupt, kInvalidBuf};

}  // namespace texts

}  // namespace qn
