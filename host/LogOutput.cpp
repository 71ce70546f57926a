/*
 * Takes each log line through write(): to standard error, to the watcher, then to the file. The
 * installed callbacks hold `this`, so the destructor has to take them out again.
 */
#include "host/LogOutput.h"

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"
#include "runtime/QNStdout.h"
#include "util/QNCharset.h"

LogOutput::LogOutput(bool utf8, const std::string& logFile) : utf8(utf8), fileName(logFile) {
    if (!logFile.empty()) {
        file = std::fopen(logFile.c_str(), "wb");
        fileOk = file != nullptr;
    }
    engine::Log::setSink([this](std::string_view line) { write(line); });
    if (utf8) qn::setStdoutFilter([this](std::string_view line) { return convert(line); });
}

// close() goes first because it may put the sink back, which the next line then removes.
LogOutput::~LogOutput() {
    close();
    engine::Log::setSink(nullptr);
    qn::setStdoutFilter(nullptr);
}

bool LogOutput::close() {
    if (file) {
        // Through the sink's lock: a line may be on its way from another thread.
        engine::Log::setSink(nullptr);
        if (std::fclose(file) != 0) writesOk = false;
        file = nullptr;
        engine::Log::setSink([this](std::string_view line) { write(line); });
    }
    return writesOk;
}

std::string LogOutput::convert(std::string_view text) const {
    return utf8 ? qn::gbkToUtf8(text) : std::string(text);
}

void LogOutput::write(std::string_view line) {
    std::string text = convert(line);
    text += '\n';
    // The filter and the watcher get the line before conversion.
    if (!terminalFilter || !terminalFilter(line)) std::fwrite(text.data(), 1, text.size(), stderr);
    if (watcher) watcher(line);
    if (file && writesOk) {
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Flushed line by line, so that a run ended by _exit keeps what it logged. The first
        // failure stops all later writes to the file.
        if (!(std::fflush(file) == 0 && written)) {
            writesOk = false;
            const std::string why = std::strerror(errno);
            std::fprintf(stderr, "qnrun: cannot write the log file %s (%s); the log goes on here only\n",
                         fileName.c_str(), why.c_str());
        }
    }
}
