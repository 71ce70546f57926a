#include "util/QNCharset.h"

#include <cerrno>
#include <iconv.h>

namespace qn {

namespace {

// A byte that does not convert becomes `replacement`, or stays as it is when
// there is none.
std::string convert(std::string_view in, const char* to, const char* from, const char* replacement) {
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
            // An invalid or cut-off sequence: one byte of it is replaced or kept.
            if (replacement)
                out += replacement;
            else
                out += *src;
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

// UTF-8 output must stay valid UTF-8 whatever bytes a script made: a byte
// that does not convert becomes U+FFFD, the replacement character (its UTF-8
// bytes, data rather than a text of the system).
std::string gbkToUtf8(std::string_view gbk) { return convert(gbk, "UTF-8", "GBK", "\xef\xbf\xbd"); }

std::string utf8ToGbk(std::string_view utf8) { return convert(utf8, "GBK", "UTF-8", nullptr); }

}  // namespace qn
