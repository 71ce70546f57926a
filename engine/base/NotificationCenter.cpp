/*
 * Keeps a program-wide list of observers and calls those whose name matches a posted one. Posting
 * walks a copy of the list, while removal both erases an observer and sets its removed flag; the
 * flag is what a post in progress sees through its copied pointers.
 */
#include "engine/base/NotificationCenter.h"

#include <algorithm>

namespace engine {

NotificationCenter& NotificationCenter::getInstance() {
    static NotificationCenter instance;
    return instance;
}

// An empty callback is ignored. Duplicates are kept: the same owner and name added twice is called
// twice per post, and one removeObserver takes both away.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Callback callback) {
    if (!callback) return;
    auto o = std::make_shared<Observer>();
    o->owner = owner;
    o->name = name;
    o->callback = std::move(callback);
    observers.push_back(std::move(o));
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    for (auto& o : observers)
        if (o->owner == owner && o->name == name) o->removed = true;
    observers.erase(std::remove_if(observers.begin(), observers.end(), [](const auto& o) { return o->removed; }),
                    observers.end());
}

void NotificationCenter::removeAllObservers(const void* owner) {
    for (auto& o : observers)
        if (o->owner == owner) o->removed = true;
    observers.erase(std::remove_if(observers.begin(), observers.end(), [](const auto& o) { return o->removed; }),
                    observers.end());
}

std::size_t NotificationCenter::postNotification(const std::string& name) {
    // Recorded even when nobody observes the name; the list grows until clear.
    posted.push_back(name);
    // A copy: observers may add or remove observers while they run.
    std::vector<std::shared_ptr<Observer>> now = observers;
    std::size_t called = 0;
    for (const auto& o : now) {
        // Checked just before the call, so an observer removed by an earlier callback is skipped
        // and not counted.
        if (o->removed || o->name != name) continue;
        Callback callback = o->callback;
        callback(name);
        ++called;
    }
    return called;
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(observers.begin(), observers.end(), [&](const auto& o) {
        return !o->removed && o->name == name;
    }));
}

void NotificationCenter::clear() {
    for (auto& o : observers) o->removed = true;
    observers.clear();
    posted.clear();
}

}  // namespace engine
