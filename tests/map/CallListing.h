#pragma once

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qntest {

// Turns calls written as a script reads, one a line,
//
//     r = mapAddObj(1, 2, 10.5, 20, 5, 5)
//     mapClean()
//
// into a listing for assemble(): every number literal becomes a number
// variable of its own, every name an untyped variable (a call without a
// result writes to "_"). Lines starting with "v " or "o " pass through.
inline std::string callListing(const std::string& calls) {
    std::string vars, orders;
    std::set<std::string> declared;
    int literals = 0;
    auto operand = [&](std::string token) {
        token.erase(0, token.find_first_not_of(' '));
        token.erase(token.find_last_not_of(' ') + 1);
        const char c = token.empty() ? 'x' : token[0];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            std::string name = "k" + std::to_string(literals++);
            vars += "v " + name + " n " + token + "\n";
            return name;
        }
        if (declared.insert(token).second) vars += "v " + token + "\n";
        return token;
    };
    std::istringstream in(calls);
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start);
        if (line.compare(0, 2, "v ") == 0 || line.compare(0, 2, "o ") == 0) {
            if (line[0] == 'v') {
                std::istringstream words(line);
                std::string v, name;
                words >> v >> name;
                declared.insert(name);
                vars += line + "\n";
            } else {
                orders += line + "\n";
            }
            continue;
        }
        std::string result = "_";
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            result = line.substr(0, eq);
            line = line.substr(eq + 1);
        }
        result = operand(result);
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        std::string order = line.substr(0, open);
        order.erase(0, order.find_first_not_of(' '));
        order.erase(order.find_last_not_of(' ') + 1);
        std::string o = "o " + order + " " + result;
        std::istringstream args(line.substr(open + 1, close - open - 1));
        for (std::string a; std::getline(args, a, ',');)
            if (a.find_first_not_of(' ') != std::string::npos) o += " " + operand(a);
        orders += o + "\n";
    }
    return vars + orders;
}

}  // namespace qntest
