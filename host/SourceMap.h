#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The listing lines of a game's scripts: qnasm writes beside each mid-code
// file URL.xml a map URL.xml.map (docs/formats.md) from order index to
// listing line. Maps are read when first asked for and kept; a game without
// them runs the same, its places named by script and order index.
class SourceMap {
public:
    explicit SourceMap(std::string gameDir) : gameDir(std::move(gameDir)) {}

    // "src/script/mover.qasm:37": the listing (relative to the game
    // directory, as qnasm recorded it when outside) and line of the order of
    // the script at `url`; "script/mover.qns#3" without a map or a line.
    // In UTF-8, as the author's files are named (the URL is converted).
    std::string sourceOf(const std::string& url, uint32_t order);
    // Reads the map of the script again at its next use (it changed).
    void forget(const std::string& url) { maps.erase(url); }

    struct Map {
        std::string listing;          // empty: no usable map
        std::vector<uint32_t> lines;  // by order index
    };
    // Reads a map file's text; false for one that is not a map.
    static bool parse(const std::string& text, const std::string& url, Map& out);

private:
    const Map& mapOf(const std::string& url);

    std::string gameDir;
    std::map<std::string, Map> maps;
};
