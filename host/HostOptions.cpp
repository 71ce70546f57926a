#include "host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <boost/filesystem.hpp>

namespace {

bool parseLong(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < 0) return false;
    out = v;
    return true;
}

bool parsePositive(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end || !(v > 0) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

const char* HostOptions::usage() {
    return "usage: qnrun [options] GAME_DIR\n"
           "Runs a game directory's compiled scripts headless: onInit, then frames,\n"
           "then an orderly shutdown. GAME_DIR is the resource root.\n"
           "\n"
           "  --frames N       stop after N frames (default: until the game quits)\n"
           "  --fps F          frame rate until a script sets one (default 60)\n"
           "  --virtual-time   run frames back to back; script time advances 1/fps per frame\n"
           "  --log FILE       also write every log line to FILE\n"
           "  --utf8           convert GBK texts to UTF-8 on all output\n"
           "  --orders         list every order (library, order, remark) and exit\n"
           "  --help           show this text and exit\n"
           "\n"
           "The log (every report and trace, one line each, exactly the text) goes to\n"
           "standard error; standard output carries the runtime's own copies of error\n"
           "reports. Exit status: 0, or 2 for a bad command line or a missing GAME_DIR.\n";
}

bool HostOptions::parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            if (!parseLong(v, frames)) return (error = "--frames takes a whole number, not '" + v + "'"), false;
        } else if (arg == "--fps") {
            if (!value(v)) return false;
            if (!parsePositive(v, fps)) return (error = "--fps takes a positive number, not '" + v + "'"), false;
        } else if (arg == "--virtual-time") {
            virtualTime = true;
        } else if (arg == "--log") {
            if (!value(logFile)) return false;
        } else if (arg == "--utf8") {
            utf8 = true;
        } else if (arg == "--orders") {
            listOrders = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (gameDir.empty()) {
            gameDir = arg;
        } else {
            error = "more than one GAME_DIR: " + arg;
            return false;
        }
    }
    if (help || listOrders) return true;
    if (gameDir.empty()) {
        error = "missing GAME_DIR";
        return false;
    }
    boost::system::error_code ec;
    if (!boost::filesystem::is_directory(gameDir, ec)) {
        error = "GAME_DIR is not a directory: " + gameDir;
        return false;
    }
    return true;
}
