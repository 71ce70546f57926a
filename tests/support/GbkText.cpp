/*
 * Decodes GBK to UTF-8 through iconv, and finds a library text's GBK bytes by comparing its UTF-8
 * form.
 */
#include "support/GbkText.h"

#include <iconv.h>

#include <cstring>

#include <gtest/gtest.h>

#include "runtime/QNHandler.h"

namespace qntest {

std::string fromGbk(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // Three output bytes per input byte are enough for any GBK character; the unused tail is cut
    // off after the conversion.
    std::string out(bytes.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return "<not GBK>";
    out.resize(out.size() - outLeft);
    return out;
}

std::string libraryText(const qn::QNHandler& library, const char* utf8) {
    for (const qn::QNText& t : library.texts())
        if (std::strcmp(t.utf8, utf8) == 0) return t.gbk;
    ADD_FAILURE() << "no text " << utf8;
    return {};
}

}  // namespace qntest
