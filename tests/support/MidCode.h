#pragma once

#include <string>

namespace qntest {

// Assembles a readable listing into mid code, so tests read like programs:
//
//     v i n 0            a number variable i, initial text 0
//     v msg s "hi"       a string variable; the text keeps its quotation marks
//     v r                an untyped variable
//     o + r i one        order "+", result r, inputs i and one
//
// Each line is split at single spaces; "\s" inside a name stands for a space
// (the unary operators " +" and " -"). Blank lines and lines starting with #
// are skipped. Throws std::invalid_argument on a malformed line.
std::string assemble(const std::string& listing);

}  // namespace qntest
