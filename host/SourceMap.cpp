/*
 * Names the place of a script order for messages. sourceOf asks mapOf for the script's map, which
 * parse reads from the file at the first request, and falls back to URL and order index when there
 * is no line to give.
 */
#include "host/SourceMap.h"

#include <fstream>
#include <iterator>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "util/QNCharset.h"

namespace {

constexpr const char* kFormat = "qnasm-map";
constexpr int kVersion = 1;

}  // namespace

bool SourceMap::parse(const std::string& text, const std::string& url, Map& out) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || doc.value("format", "") != kFormat || doc.value("version", 0) != kVersion) return false;
    const auto listing = doc.find("listing");
    const auto lines = doc.find("lines");
    if (listing == doc.end() || !listing->is_string() || lines == doc.end() || !lines->is_array()) return false;
    std::vector<uint32_t> numbers;
    numbers.reserve(lines->size());
    for (const auto& line : *lines) {
        // One negative or fractional entry rejects the whole map.
        if (!line.is_number_unsigned()) return false;
        numbers.push_back(line.get<uint32_t>());
    }
    // The listing is named from the map's own folder: make it a path from
    // the game directory, which is where the script URL starts.
    namespace fs = boost::filesystem;
    fs::path path = listing->get<std::string>();
    // An empty listing is how a Map says it is unusable, so it cannot be accepted from a file.
    if (path.empty()) return false;
    // The URL is the game's bytes (GBK), the listing a UTF-8 path.
    if (path.is_relative()) path = (fs::path(qn::gbkToUtf8(url)).parent_path() / path).lexically_normal();
    // Filled only after the checks above, so a false return leaves `out` as it was.
    out.listing = path.generic_string();
    out.lines = std::move(numbers);
    return true;
}

const SourceMap::Map& SourceMap::mapOf(const std::string& url) {
    auto it = maps.find(url);
    if (it != maps.end()) return it->second;
    Map map;
    std::ifstream in(gameDir + "/" + url + ".xml.map", std::ios::binary);
    if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!parse(text, url, map)) map = Map();
    }
    // A missing or rejected map is kept too, as an empty one, so the file is not tried again until
    // forget(). The reference stays valid while other scripts are added.
    return maps.emplace(url, std::move(map)).first->second;
}

std::string SourceMap::sourceOf(const std::string& url, uint32_t order) {
    const Map& map = mapOf(url);
    if (map.listing.empty() || order >= map.lines.size()) return qn::gbkToUtf8(url) + "#" + std::to_string(order);
    return map.listing + ":" + std::to_string(map.lines[order]);
}
