#pragma once

#include <string>

namespace qn {
class QNHandler;
}

namespace qntest {

// Strict GBK to UTF-8, independent of the system's own conversion so that a
// test does not check the code with itself; a byte sequence that is not GBK
// gives "<not GBK>".
std::string fromGbk(const std::string& bytes);

// The GBK text of the library's table whose readable form is `utf8`; fails
// the test when the table has none.
std::string libraryText(const qn::QNHandler& library, const char* utf8);

}  // namespace qntest
