#include "support/RandomScript.h"

namespace qntest {

namespace {

const std::vector<std::string> kNumbers = {"n0", "n1", "n2", "n3", "n4"};
const std::vector<std::string> kTexts = {"s0", "s1", "s2"};
const std::vector<std::string> kUntyped = {"u0", "u1", "u2"};
const std::vector<std::string> kJumps = {"j0", "j1", "j2", "j3"};
const std::vector<std::string> kHandles = {"a0", "d0", "f"};
// Array keys, never written: any number an operator makes (~0 is 4294967295)
// would ask an array for gigabytes.
const std::vector<std::string> kKeys = {"k0", "k1", "k2", "k3"};
// Read-only inputs of + and +=: with at most one input that may hold the
// result's own text, a text grows by a bounded piece each time instead of
// doubling.
const std::vector<std::string> kConstants = {"k1", "k2", "k3", "c0", "c1"};

const std::vector<std::string> kNumberTexts = {"0", "1", "-1", "2", "3", "0.5", "2.5", "-7", "1e20", "4294967296", "100"};
const std::vector<std::string> kTextTexts = {"\"\"", "\"12\"", "\"ab\"", "\"3x\"", "\"1.5\"", "\"-2\""};

// The hot operators come often, so that long runs of them meet every other kind.
const std::vector<std::string> kHotBinary = {"+", "-", "*", "<", "<=", ">", ">="};
const std::vector<std::string> kOtherBinary = {"/", "%", "==", "!=", "&", "|", "^", "<<", ">>", "&&", "||"};
const std::vector<std::string> kHotUnary = {"=", "+=", "++", "--"};
const std::vector<std::string> kOtherUnary = {"-=", "*=", "/=", "&=", "|=", "^=", "<<=", ">>=", "!", "~", "\\s+", "\\s-", "type"};

}  // namespace

std::string RandomScript::anyVar() {
    switch (below(10)) {
    case 0: case 1: case 2: case 3: return pick(kNumbers);
    case 4: case 5: return pick(kTexts);
    case 6: return pick(kUntyped);
    case 7: case 8: return pick(kJumps);
    default: return pick(kHandles);
    }
}

std::string RandomScript::valueVar() {
    switch (below(8)) {
    case 0: case 1: case 2: case 3: return pick(kNumbers);
    case 4: case 5: return pick(kTexts);
    case 6: return pick(kUntyped);
    default: return below(4) ? pick(kJumps) : pick(kHandles);
    }
}

std::string RandomScript::order() {
    const std::string r = valueVar();
    switch (below(30)) {
    case 0: case 1: case 2: case 3: case 4: {
        const std::string op = pick(kHotBinary);
        if (op != "+") return "o " + op + " " + r + " " + anyVar() + " " + anyVar();
        const std::string a = anyVar(), b = pick(kConstants);
        return below(2) ? "o + " + r + " " + a + " " + b : "o + " + r + " " + b + " " + a;
    }
    case 5: case 6: case 7: case 8: {
        const std::string op = pick(kHotUnary);
        return "o " + op + " " + r + " " + (op == "+=" ? pick(kConstants) : anyVar());
    }
    case 9: return "o " + pick(kOtherBinary) + " " + r + " " + anyVar() + " " + anyVar();
    case 10: return "o " + pick(kOtherUnary) + " " + r + " " + anyVar();
    case 11: case 12: return "o if_goto " + r + " " + anyVar() + " " + pick(kJumps);
    case 13: return "o goto " + r + " " + (below(4) ? pick(kJumps) : anyVar());
    case 14: {
        // Too few inputs: the operators report it.
        const std::vector<std::string> shortOnes = {"+", "<", "if_goto", "=", "++", "goto", "-"};
        return "o " + pick(shortOnes) + " " + r;
    }
    case 15: return below(2) ? "o try " + r : "o catch " + r;
    case 16: return below(2) ? "o throw " + r + " " + anyVar() : "o error " + r;
    // Containers twice as often as the rest, so that an element meets
    // values of every type in turn.
    case 17: case 24: return "o arrSet " + r + " a0 " + pick(kKeys) + " " + anyVar();
    case 25: return "o arrGet " + r + " a0 " + pick(kKeys);
    case 26: return "o dictSet " + r + " d0 " + anyVar() + " " + anyVar();
    case 27: return "o dictGet " + r + " d0 " + anyVar();
    case 28: case 29: {
        // A comparison and an if_goto on its result: the run loop takes the
        // two as a pair.
        const std::vector<std::string> compares = {"<", "<=", ">", ">="};
        const std::string c = valueVar();
        return "o " + pick(compares) + " " + c + " " + anyVar() + " " + anyVar() + "\no if_goto " + r + " " + c +
               " " + (below(4) ? pick(kJumps) : anyVar());
    }
    case 18: return below(2) ? "o arrGet " + r + " a0 " + pick(kKeys) : "o arrGetRef " + r + " a0 " + pick(kKeys);
    case 19: return "o dictSet " + r + " d0 " + anyVar() + " " + anyVar();
    case 20: return below(2) ? "o dictGet " + r + " d0 " + anyVar() : "o dictGetRef " + r + " d0 " + anyVar();
    case 21: return below(2) ? "o exec " + r + " f" : "o f " + r;
    case 22: return below(3) ? "o arrPush " + r + " a0 " + anyVar() : "o end " + r;
    default: return "o + " + r + " " + pick(kTexts) + " " + pick(kConstants);
    }
}

std::string RandomScript::listing(unsigned orders) {
    std::string body = "o arrCreate a0\no dictCreate d0\no func f url\n";
    for (unsigned i = 0; i < orders; ++i) body += order() + "\n";
    const unsigned count = orders + 3;
    std::string vars;
    for (const std::string& n : kNumbers) vars += "v " + n + " n " + pick(kNumberTexts) + "\n";
    for (const std::string& t : kTexts) vars += "v " + t + " s " + pick(kTextTexts) + "\n";
    for (const std::string& u : kUntyped) vars += "v " + u + "\n";
    // Jump targets: mostly inside, one past the end now and then, one a text.
    for (int i = 0; i < 3; ++i) vars += "v j" + std::to_string(i) + " n " + std::to_string(below(count + 2)) + "\n";
    vars += "v j3 s \"" + std::to_string(below(count)) + "\"\n";
    for (const std::string& h : kHandles) vars += "v " + h + "\n";
    vars += "v k0 n 0\nv k1 n 3\nv k2 s \"2\"\nv k3 s \"name\"\nv c0 s \"ab\"\nv c1 n 2.5\n";
    vars += "v url s \"" + std::string(kCalleeUrl) + "\"\n";
    return vars + body;
}

std::string RandomScript::calleeListing() {
    return "v r\nv i n 0\nv k n 3\nv c\nv back n 0\nv t s \"x\"\n"
           "o ++ i i\no += t i\no < c i k\no if_goto r c back\no end r\n";
}

std::vector<std::string> RandomScript::variableNames() {
    std::vector<std::string> names = {"url", "c0", "c1"};
    for (const auto* group : {&kNumbers, &kTexts, &kUntyped, &kJumps, &kHandles, &kKeys})
        names.insert(names.end(), group->begin(), group->end());
    return names;
}

}  // namespace qntest
