#pragma once

namespace engine {

// The program as the platform sees it. The application derives from it and
// answers the three life-cycle events; the host (or the platform glue) calls
// run() once the rendering surface exists, then the two hooks as the
// program leaves and re-enters the screen. One instance at a time.
class Application {
public:
    // The live instance, or null.
    static Application* getInstance();

    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Launches the program: applicationDidFinishLaunching once. Later calls
    // return the first result without launching again.
    bool run();
    bool isLaunched() const { return launched; }

    // False ends the program before its first frame.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

protected:
    Application();

private:
    bool launched = false;
    bool launchResult = false;
};

}  // namespace engine
