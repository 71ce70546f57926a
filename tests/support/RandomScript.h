#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qntest {

// Random mid-code programs for comparing two ways of running the same script:
// operators of every kind on numbers, texts, untyped variables and handles,
// jumps to computed places (some past the end), try/catch/throw, arrays,
// dictionaries and a script function called with exec and by name. Every
// choice comes from `next`, so a seed or a fuzzer's bytes drive it.
class RandomScript {
public:
    explicit RandomScript(std::function<uint32_t()> next) : next(std::move(next)) {}

    // A listing of about `orders` orders.
    std::string listing(unsigned orders);
    // The script function the listings call, loaded from kCalleeUrl.
    static std::string calleeListing();
    static constexpr const char* kCalleeUrl = "test/callee.qns";
    // Every variable a listing declares, for comparing states.
    static std::vector<std::string> variableNames();

private:
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    const std::string& pick(const std::vector<std::string>& from) { return from[below(from.size())]; }
    std::string anyVar();
    std::string valueVar();
    std::string order();

    std::function<uint32_t()> next;
};

}  // namespace qntest
