/*
 * Runs two copies of a script in turns on the same host, one with the fast paths on and one with
 * them off, and compares a text picture of both after each turn. The picture joins the result of
 * run(), the script's position and status, the named variables and the errors reported in that
 * turn. The first mismatch ends the loop and becomes the returned text.
 */
#include "support/ScriptDifferential.h"

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qntest {

namespace {

// A name the script lacks is left out, so it shows as a difference only when one side has it.
// Handles are written as null or not, because the two scripts may hold different objects in the
// same role.
std::string stateOf(const qn::QNScript& s, const std::vector<std::string>& names) {
    std::string state = "ret pos " + std::to_string(s.getOrderPos()) + " status " + std::to_string(s.getOrderStatus()) +
                        (s.isRunning() ? " running" : " stopped");
    for (const std::string& name : names) {
        const qn::QNVar* v = s.getVar(name);
        if (!v) continue;
        state += "\n  " + name + ": type " + std::to_string(v->getType()) + (v->isRef() ? " ref" : "") +
                 (v->getRefTarget() ? " linked" : "") + (v->isTmpRef() ? " tmp" : "");
        if (v->getType() == qn::QNVar::kHandle)
            state += v->toHandle() ? " handle" : " null handle";
        else
            state += " \"" + v->toString() + "\"";
    }
    return state;
}

// Takes the half-open range [from, to), so equal ends give an empty text.
std::string errorsSince(const std::vector<std::string>* errors, std::size_t from, std::size_t to) {
    std::string text;
    if (errors)
        for (std::size_t i = from; i < to; ++i) text += (*errors)[i] + "\n";
    return text;
}

}  // namespace

std::string compareFastAndPlain(qn::QNScriptHost& host, const std::string& url, unsigned budget, unsigned turns,
                                const std::vector<std::string>& names, const std::vector<std::string>* errors) {
    const bool wasOn = qn::QNScript::fastPaths();
    qn::QNScript fast(&host), plain(&host);
    fast.setUrl(url);
    plain.setUrl(url);
    std::string difference;
    if (fast.loadMidCode() != plain.loadMidCode()) difference = "loads differ";
    for (unsigned turn = 0; difference.empty() && turn < turns; ++turn) {
        const uint32_t before = fast.getOrderPos();
        const std::size_t e0 = errors ? errors->size() : 0;
        // The switch is static and both scripts obey it, so it is set again before each run.
        qn::QNScript::setFastPaths(true);
        const unsigned fastResult = fast.run(budget);
        // Both scripts report into one list. This size, taken between the runs, divides it: e0 to
        // e1 belongs to the fast run, e1 to e2 to the plain one.
        const std::size_t e1 = errors ? errors->size() : 0;
        qn::QNScript::setFastPaths(false);
        const unsigned plainResult = plain.run(budget);
        const std::size_t e2 = errors ? errors->size() : 0;
        const std::string a = std::to_string(fastResult) + stateOf(fast, names) + "\n" + errorsSince(errors, e0, e1);
        const std::string b = std::to_string(plainResult) + stateOf(plain, names) + "\n" + errorsSince(errors, e1, e2);
        if (a != b) {
            difference = "turn " + std::to_string(turn) + " of budget " + std::to_string(budget) + "\nfast: " + a +
                         "\nplain: " + b;
        } else if (fastResult == 0) {
            break;
        } else if (fast.getOrderPos() == before) {
            // A script still at the same order would meet it again next turn, so it is stepped
            // over. Checking the fast side is enough: the pictures matched, and they include the
            // position.
            fast.nextOrder();
            plain.nextOrder();
        }
    }
    // Puts back the caller's setting, which the loop has overwritten.
    qn::QNScript::setFastPaths(wasOn);
    return difference;
}

}  // namespace qntest
