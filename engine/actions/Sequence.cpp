/*
 * Plays its actions in turn by mapping overall progress to seconds and then to the current
 * action's own progress. One update may finish several short actions, each brought to its end
 * before the next one starts, so each reads its starting state from what the previous one left.
 */
#include "engine/actions/Sequence.h"

namespace engine {

std::shared_ptr<Sequence> Sequence::create(std::vector<ActionPtr> actions) {
    std::vector<ActionPtr> kept;
    float total = 0;
    for (auto& a : actions) {
        if (!a) continue;
        total += a->getDuration();
        kept.push_back(std::move(a));
    }
    return std::shared_ptr<Sequence>(new Sequence(std::move(kept), total));
}

void Sequence::onStart(Node&) {
    current = 0;
    currentBegin = 0;
    currentStarted = false;
}

void Sequence::update(Node& target, float t) {
    const float now = t * getDuration();
    while (current < actions.size()) {
        Action& a = *actions[current];
        if (!currentStarted) {
            a.startWithTarget(target);
            currentStarted = true;
        }
        const float length = a.getDuration();
        const float local = now - currentBegin;
        // At the end every remaining action finishes, whatever rounding did
        // to the sum of the durations.
        if (t >= 1 || local >= length) {
            a.update(target, 1);
            // Durations 1 and 2 at t 0.5: now is 1.5, the first ends, the second gets 0.5 / 2 =
            // 0.25.
            currentBegin += length;
            ++current;
            currentStarted = false;
            continue;
        }
        a.update(target, length > 0 ? local / length : 1);
        break;
    }
}

}  // namespace engine
