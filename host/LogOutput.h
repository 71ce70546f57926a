#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Where qnrun's log goes: each line to standard error and, with --log, to a
// file, GBK converted to UTF-8 unless --raw-text keeps the bytes. Installs
// itself as the engine log's sink and as the filter of the runtime's
// standard-output copies. A line the terminal filter holds back goes to the
// file only.
class LogOutput {
public:
    LogOutput(bool utf8, const std::string& logFile);
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    bool ok() const { return fileOk; }
    // Closes the log file: false when any line could not be written to it
    // (the first failure had its "qnrun:" line). Later lines go to standard
    // error only.
    bool close();
    // Told of every line of the log as the game wrote it.
    void setWatcher(std::function<void(std::string_view)> w) { watcher = std::move(w); }
    // The text as it is emitted (converted unless raw).
    std::string convert(std::string_view text) const;
    // True for a line standard error leaves out (a repeated error).
    using TerminalFilter = std::function<bool(std::string_view line)>;
    void setTerminalFilter(TerminalFilter filter) { terminalFilter = std::move(filter); }

private:
    void write(std::string_view line);

    bool utf8;
    std::string fileName;
    std::FILE* file = nullptr;
    bool fileOk = true;
    bool writesOk = true;
    std::function<void(std::string_view)> watcher;
    TerminalFilter terminalFilter;
};
