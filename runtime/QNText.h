#pragma once

namespace qn {

// A text of the system as it is stored and emitted (GBK bytes) beside what it
// says in UTF-8, so that a test can decode the one and compare it with the
// other. ASCII-only texts carry the same bytes twice.
struct QNText {
    const char* gbk;
    const char* utf8;
    // What it says in English, for readers of reports and of the docs.
    const char* meaning = "";
};

// A read-only run of texts; libraries hand out their tables this way.
struct QNTextList {
    const QNText* data = nullptr;
    unsigned size = 0;
    const QNText* begin() const { return data; }
    const QNText* end() const { return data + size; }
};

template <unsigned N>
constexpr QNTextList textList(const QNText (&texts)[N]) {
    return QNTextList{texts, N};
}

}  // namespace qn
