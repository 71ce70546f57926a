#pragma once

#include <string>

// The command line of qnrun.
struct HostOptions {
    std::string gameDir;
    long frames = -1;        // -1: until the game quits
    double fps = 60;
    bool virtualTime = false;
    std::string logFile;
    bool utf8 = false;
    bool listOrders = false;
    bool help = false;

    // Parses argv; on a bad command line returns false with a one-line error.
    bool parse(int argc, char** argv, std::string& error);

    static const char* usage();
};
