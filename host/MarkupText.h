#pragma once

#include <string>
#include <string_view>

// Text made safe inside XML and HTML, in content and in quoted attributes:
// markup characters escaped, bytes that are not UTF-8 and the control
// characters XML forbids written as U+FFFD (a game's log may hold any byte).
class MarkupText {
public:
    static std::string escape(std::string_view text);
    // Whether every byte belongs to a well-formed UTF-8 sequence.
    static bool isUtf8(std::string_view text);
};
