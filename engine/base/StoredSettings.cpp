#include "engine/base/StoredSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <boost/filesystem.hpp>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// Leaves no raw line feed or '=' from the text in the output, so decode can split on them. The key
// a=b with value c is written as a\=b=c.
void escapeInto(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '=': out += "\\="; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Unescapes line[from, to); a lone backslash at the end is kept as it is.
std::string unescape(const std::string& line, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        char c = line[i];
        // The bound is the end of this key or value, not of the line, so an escape never reads
        // beyond its own part.
        if (c != '\\' || i + 1 >= to) {
            out += c;
            continue;
        }
        char n = line[++i];
        // Any other escaped character stands for itself, which covers the backslash and '='.
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

}  // namespace

StoredSettings& StoredSettings::getInstance() {
    static std::unique_ptr<StoredSettings> instance;
    // Without a writable directory the settings live in memory only: a
    // relative file name would land wherever the program happens to run.
    const std::string& dir = FileUtils::getInstance().getWritablePath();
    // The directory is joined as it stands, so it has to end in a separator.
    std::string wanted = dir.empty() ? std::string() : dir + kFileName;
    // A changed path destroys the old object, so callers should not hold on to the reference
    // across a change of directory.
    if (!instance || instance->path != wanted) instance = std::make_unique<StoredSettings>(wanted);
    return *instance;
}

StoredSettings::StoredSettings(std::string filePath) : path(std::move(filePath)) { reload(); }

std::string StoredSettings::get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool StoredSettings::set(const std::string& key, const std::string& value, std::string* why) {
    auto it = values.find(key);
    const bool had = it != values.end();
    std::string old;
    if (had) {
        old.swap(it->second);
        it->second = value;
    } else {
        it = values.emplace(key, value).first;
    }
    if (flush(why)) return true;
    if (had)
        it->second.swap(old);
    else
        values.erase(it);
    return false;
}

bool StoredSettings::remove(const std::string& key, std::string* why) {
    auto it = values.find(key);
    if (it == values.end()) return true;
    std::string old = std::move(it->second);
    values.erase(it);
    if (flush(why)) return true;
    values.emplace(key, std::move(old));
    return false;
}

void StoredSettings::reload() {
    // Cleared before the file is opened, so values that never reached the file are lost here.
    values.clear();
    if (path.empty()) return;
    // Binary mode keeps line ends as they are; decode splits at line feeds only.
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    values = decode(text);
}

bool StoredSettings::flush(std::string* why) const {
    auto fail = [&](const std::string& reason) {
        // A caller that takes the reason reports it its own way.
        if (why)
            *why = reason;
        else
            Log::write("stored settings not written: " + (path.empty() ? reason : path + ": " + reason));
        return false;
    };
    if (path.empty()) {
        // Memory is then the store itself: nothing failed, but say once
        // that nothing outlives the run.
        if (!memoryOnlyNoted) {
            memoryOnlyNoted = true;
            Log::write("stored settings kept in memory only: no writable directory");
        }
        return true;
    }
    const std::string temp = path + ".tmp";
    boost::system::error_code ec;
    boost::filesystem::path parent = boost::filesystem::path(path).parent_path();
    if (!parent.empty()) boost::filesystem::create_directories(parent, ec);
    // stdio rather than a stream: a full disk shows at the write, the
    // flush or only at the close, and each says why through errno.
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return fail(std::strerror(errno));
    const std::string text = encode(values);
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    int error = written ? 0 : errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temp.c_str());
        return fail(std::strerror(error));
    }
    boost::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(ec.message());
    }
    return true;
}

std::string StoredSettings::encode(const std::map<std::string, std::string>& settings) {
    std::string out;
    // The map iterates in key order, so equal settings give identical bytes.
    for (const auto& [key, value] : settings) {
        escapeInto(out, key);
        out += '=';
        escapeInto(out, value);
        out += '\n';
    }
    return out;
}

std::map<std::string, std::string> StoredSettings::decode(const std::string& text) {
    std::map<std::string, std::string> out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        // The first '=' not escaped ends the key; a line without one is not
        // a setting (a torn last line, an empty line) and is skipped.
        std::size_t eq = std::string::npos;
        for (std::size_t i = begin; i < end; ++i) {
            if (text[i] == '\\') {
                // Steps over the escaped character. In a\=b=c the '=' at index 2 is passed over
                // and the one at 4 ends the key.
                ++i;
                continue;
            }
            if (text[i] == '=') {
                eq = i;
                break;
            }
        }
        // A key that occurs twice takes its last value. A further '=' in the value needs no escape
        // to be read back.
        if (eq != std::string::npos) out[unescape(text, begin, eq)] = unescape(text, eq + 1, end);
        begin = end + 1;
    }
    return out;
}

}  // namespace engine
