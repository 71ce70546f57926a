/*
 * Keeps a pointer to the most recently constructed application and launches it once.
 */
#include "engine/platform/Application.h"

namespace engine {

namespace {
Application* current = nullptr;
}

Application* Application::getInstance() { return current; }

Application::Application() { current = this; }

Application::~Application() {
    if (current == this) current = nullptr;
}

bool Application::run() {
    if (launched) return launchResult;
    // Set before the launch, so a nested run() returns false instead of launching again.
    launched = true;
    launchResult = applicationDidFinishLaunching();
    return launchResult;
}

}  // namespace engine
