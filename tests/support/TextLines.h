#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qntest {

// The text as one argument of a shell command line, in single quotes.
inline std::string quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The lines of a text (of a file), without their ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// True when a line holds the part.
inline bool contains(const std::vector<std::string>& all, const std::string& part) {
    for (const std::string& l : all)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace qntest
