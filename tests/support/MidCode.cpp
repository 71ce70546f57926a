/*
 * Turns a line-based listing into XML-like mid code. Each line is split into words, escaped and
 * appended to either the variables or the orders, and the two groups are joined at the end. A line
 * that is neither kind, or has too few words, throws.
 */
#include "support/MidCode.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace qntest {

namespace {

// Works character by character, so the & of an inserted entity is not escaped again: "a<b" becomes
// "a&lt;b".
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unspace(std::string name) {
    for (std::size_t p; (p = name.find("\\s")) != std::string::npos;) name.replace(p, 2, " ");
    return name;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // The \s marks are replaced after the split, so "\s+" stays one word and becomes " +".
    for (std::string w; in >> w;) out.push_back(unspace(w));
    return out;
}

}  // namespace

std::string assemble(const std::string& listing) {
    std::string vars, orders;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        if (line.compare(0, 2, "v ") == 0) {
            std::vector<std::string> w = words(line);
            if (w.size() < 2) throw std::invalid_argument("bad variable line: " + line);
            std::string decl = "<v n=\"" + escape(w[1]) + "\"";
            if (w.size() >= 3) {
                decl += " t=\"" + escape(w[2]) + "\"";
                // The initial text is everything after the type, byte for byte.
                std::size_t at = line.find(' ', line.find(' ', 2) + 1);
                if (at != std::string::npos) {
                    decl += ">" + escape(line.substr(at + 1)) + "</v>";
                    vars += decl + "\n";
                    continue;
                }
            }
            vars += decl + "/>\n";
        } else if (line.compare(0, 2, "o ") == 0) {
            std::vector<std::string> w = words(line);
            if (w.size() < 3) throw std::invalid_argument("bad order line: " + line);
            // The first inner <o> holds the result; the words after it become <i> inputs, and
            // there may be none.
            orders += "<o n=\"" + escape(w[1]) + "\"><o>" + escape(w[2]) + "</o>";
            for (std::size_t i = 3; i < w.size(); ++i) orders += "<i>" + escape(w[i]) + "</i>";
            orders += "</o>\n";
        } else {
            throw std::invalid_argument("neither v nor o: " + line);
        }
    }
    // Variables come before orders however the listing mixes them; each group keeps its own line
    // order.
    return "<s>\n" + vars + orders + "</s>\n";
}

}  // namespace qntest
