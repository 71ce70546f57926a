#pragma once

#include <string>

// The command line of qnrun.
struct HostOptions {
    std::string gameDir;
    long frames = -1;        // -1: until the game quits
    double fps = 60;
    bool virtualTime = false;
    std::string logFile;
    bool rawText = false;    // GBK bytes as the game wrote them, not UTF-8
    bool watch = false;      // reload changed mid code and assets between frames
    bool listOrders = false;
    bool help = false;
    int width = 960;         // the surface handed to the renderer initialisation
    int height = 640;
    std::string writableDir;  // empty: defaultWritableDir()
    std::string eventsFile;
    std::string dumpFile;
    bool strict = false;      // stop at the first script error, status 3
    std::string reportFile;   // the JSON summary written at exit
    bool version = false;
    std::string classPath;    // empty: no Java virtual machine
    std::string snapshotFile;
    double timeout = 0;      // wall-clock seconds; 0: no limit
    bool window = false;      // a desktop window: real-time frames, mouse and keys
    std::string recordFile;   // with window: the input as an events file
    std::string audioOut;     // empty: the mix is heard nowhere
    bool updateGolden = false;  // expect-snapshot writes its golden picture instead of comparing

    // Parses argv; on a bad command line returns false with a one-line error.
    bool parse(int argc, char** argv, std::string& error);

    static const char* usage();
    // A folder for the game under the user's data directory:
    // $XDG_DATA_HOME/qnrun/NAME, else ~/.local/share/qnrun/NAME, where NAME
    // is the game directory's name.
    std::string defaultWritableDir() const;
};
