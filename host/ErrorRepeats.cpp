/*
 * Keeps each recurring error in a map by its text, and the order of first arrival in a vector;
 * seen() feeds both, and endFrame() moves out what the frame did not report.
 */
#include "host/ErrorRepeats.h"

#include <algorithm>

void ErrorRepeats::seen(const std::string& text, const std::string& source, long frame) {
    auto it = recurring.find(text);
    if (it == recurring.end()) {
        Recurring r;
        r.text = text;
        r.source = source;
        it = recurring.emplace(text, std::move(r)).first;
        order.push_back(text);
    } else {
        ++it->second.repeats;
    }
    it->second.lastFrame = frame;
    last = text;
}

std::vector<ErrorRepeats::Recurring> ErrorRepeats::endFrame(long frame) {
    std::vector<Recurring> ended;
    if (recurring.empty()) return ended;
    // `order` and `recurring` hold the same keys, so find() succeeds here. For frame 8, an error
    // last seen in 8 stays and one last seen in 7 ends.
    auto kept = std::remove_if(order.begin(), order.end(), [&](const std::string& key) {
        auto it = recurring.find(key);
        if (it->second.lastFrame >= frame) return false;
        ended.push_back(std::move(it->second));
        recurring.erase(it);
        return true;
    });
    order.erase(kept, order.end());
    if (recurring.find(last) == recurring.end()) last = order.empty() ? std::string() : order.back();
    return ended;
}

const ErrorRepeats::Recurring* ErrorRepeats::latest() const {
    auto it = recurring.find(last);
    return it == recurring.end() ? nullptr : &it->second;
}
