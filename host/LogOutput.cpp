#include "host/LogOutput.h"

#include "engine/base/Log.h"
#include "runtime/QNStdout.h"
#include "util/QNCharset.h"

LogOutput::LogOutput(bool utf8, const std::string& logFile) : utf8(utf8) {
    if (!logFile.empty()) {
        file = std::fopen(logFile.c_str(), "wb");
        fileOk = file != nullptr;
    }
    engine::Log::setSink([this](std::string_view line) { write(line); });
    if (utf8) qn::setStdoutFilter([this](std::string_view line) { return convert(line); });
}

LogOutput::~LogOutput() {
    engine::Log::setSink(nullptr);
    qn::setStdoutFilter(nullptr);
    if (file) std::fclose(file);
}

std::string LogOutput::convert(std::string_view text) const {
    return utf8 ? qn::gbkToUtf8(text) : std::string(text);
}

void LogOutput::write(std::string_view line) {
    std::string text = convert(line);
    text += '\n';
    if (!terminalFilter || !terminalFilter(line)) std::fwrite(text.data(), 1, text.size(), stderr);
    if (file) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
    }
}
