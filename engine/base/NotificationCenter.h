#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Notifications by name. An observer is a callback registered for a name
// under an owner key; the owner removes its observers before it goes.
// Posting calls the observers present when the post began, in the order
// they were added, and skips those removed meanwhile.
class NotificationCenter {
public:
    using Callback = std::function<void(const std::string& name)>;

    static NotificationCenter& getInstance();

    void addObserver(const void* owner, const std::string& name, Callback callback);
    void removeObserver(const void* owner, const std::string& name);
    void removeAllObservers(const void* owner);
    // Observers of the name; returns how many were called.
    std::size_t postNotification(const std::string& name);
    std::size_t observerCount(const std::string& name) const;

    // Every name posted, in order, since the last clear (for inspection).
    const std::vector<std::string>& getPosted() const { return posted; }
    void clear();

private:
    NotificationCenter() = default;

    struct Observer {
        const void* owner = nullptr;
        std::string name;
        Callback callback;
        bool removed = false;
    };

    std::vector<std::shared_ptr<Observer>> observers;
    std::vector<std::string> posted;
};

}  // namespace engine
