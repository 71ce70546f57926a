#include "util/QNCharset.h"

#include <cerrno>
#include <iconv.h>

namespace qn {

namespace {

std::string convert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        int error = errno;  // before append, which may allocate
        out.append(buf, dst - buf);
        if (rc == static_cast<std::size_t>(-1)) {
            if (error == E2BIG) continue;
            // An invalid or cut-off sequence: keep the byte as it is.
            out += *src++;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) { return convert(gbk, "UTF-8", "GBK"); }

std::string utf8ToGbk(std::string_view utf8) { return convert(utf8, "GBK", "UTF-8"); }

}  // namespace qn
