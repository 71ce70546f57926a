#pragma once

#include <map>
#include <string>

namespace engine {

// String keys and values kept in a file. Every set writes the whole file at
// once (to a temporary file that then replaces the old one, so a crash
// leaves either the old or the new settings). Keys and values are byte
// strings, stored as they are.
//
// The file holds one `key=value` line per setting; backslash, '=', line
// feed and carriage return are written as \\, \=, \n and \r.
class StoredSettings {
public:
    static constexpr const char* kFileName = "settings.txt";

    // The program's settings: kFileName in the writable directory. Follows a
    // change of the writable directory (reloading from the new place).
    // Without a writable directory they are kept in memory only.
    static StoredSettings& getInstance();

    // Settings kept in the file at `path` (read now when it exists); an
    // empty path keeps them in memory only.
    explicit StoredSettings(std::string path);

    // Empty when the key is absent.
    std::string get(const std::string& key) const;
    bool has(const std::string& key) const { return values.count(key) != 0; }
    // Stores and flushes. When the file cannot be written: false, the
    // reason in `why` (a log line without one), and the settings as they
    // were in memory and on disk, so that a later get does not answer what
    // was never stored.
    bool set(const std::string& key, const std::string& value, std::string* why = nullptr);
    bool remove(const std::string& key, std::string* why = nullptr);
    const std::map<std::string, std::string>& all() const { return values; }

    const std::string& getPath() const { return path; }
    // Reads the file again; a missing file gives no settings.
    void reload();
    bool flush(std::string* why = nullptr) const;

    // The file format, for tools and tests.
    static std::string encode(const std::map<std::string, std::string>& values);
    static std::map<std::string, std::string> decode(const std::string& text);

private:
    std::string path;
    std::map<std::string, std::string> values;
    mutable bool memoryOnlyNoted = false;
};

}  // namespace engine
