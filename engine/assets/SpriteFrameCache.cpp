/*
 * Parses XML sprite lists into frames and keeps them in a cache where frames are found by name.
 * addSpriteFramesWithFile reads a list and parse turns it into a Sheet, which addSheet stores
 * under the list's path with a count of holds. Each add needs its own remove, and the sheet goes
 * with the last one. The name index is derived from the stored sheets, so a change to them must be
 * followed by reindex.
 */
#include "engine/assets/SpriteFrameCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

using tinyxml2::XMLElement;

// Thrown by the helpers below and caught in parse, which turns it into its error text.
struct Fault {
    std::string text;
};

// The value element of `key` in a property-list dictionary (<key> elements
// each followed by their value); null when the key is absent.
const XMLElement* valueOf(const XMLElement& dict, const char* key) {
    // Looks at direct children only, so keys inside nested dictionaries do not match. If a key
    // occurs twice, the first one with an element after it wins.
    for (const XMLElement* e = dict.FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), "key") != 0) continue;
        const XMLElement* value = e->NextSiblingElement();
        // GetText gives null for an empty element, which strcmp must not receive.
        const char* k = e->GetText();
        if (value && std::strcmp(k ? k : "", key) == 0) return value;
    }
    return nullptr;
}

bool isNamed(const XMLElement* e, const char* name) { return e && std::strcmp(e->Name(), name) == 0; }

const char* textOf(const XMLElement* e) {
    const char* t = e->GetText();
    return t ? t : "";
}

// "{{x,y},{w,h}}", "{x,y}" or a plain number: exactly `count` finite numbers
// separated by commas, inside any braces.
bool numbers(const char* text, std::size_t count, float* out) {
    // Braces are dropped without checking how they nest: "{{1,2},{3,4}}" becomes "1,2,3,4".
    std::string flat;
    for (const char* p = text; *p; ++p) {
        if (*p == '{' || *p == '}' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') continue;
        flat += *p;
    }
    std::size_t n = 0, start = 0;
    // Runs once more when `start` equals the size, so an empty text or a trailing comma yields an
    // empty token and is refused. After a proper last number `start` is one past the size and the
    // loop ends.
    while (start <= flat.size()) {
        std::size_t end = flat.find(',', start);
        if (end == std::string::npos) end = flat.size();
        const std::string token = flat.substr(start, end - start);
        // The count is tested before the write below, so a surplus number never lands beyond the
        // end of `out`.
        if (token.empty() || n == count) return false;
        char* stop = nullptr;
        const double v = std::strtod(token.c_str(), &stop);
        // A remainder such as the "px" of "12px" refuses the text. strtod also accepts inf and
        // nan, and a double beyond FLT_MAX has no float value.
        if (*stop != '\0' || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
        out[n++] = static_cast<float>(v);
        start = end + 1;
    }
    return n == count;
}

void read(const XMLElement& frame, const char* key, std::size_t count, float* out, const char* shape,
          const std::string& where) {
    const XMLElement* v = valueOf(frame, key);
    if (!v) throw Fault{where + ": no " + key};
    if (!(isNamed(v, "string") || isNamed(v, "integer") || isNamed(v, "real")) || !numbers(textOf(v), count, out))
        throw Fault{where + ": " + key + " must be " + shape};
}

// A missing key means false, but a value of another type, such as a string, is a fault.
bool flag(const XMLElement& frame, const char* key, const std::string& where) {
    const XMLElement* v = valueOf(frame, key);
    if (!v || isNamed(v, "false")) return false;
    if (isNamed(v, "true")) return true;
    throw Fault{where + ": " + key + " must be a boolean"};
}

// The three layouts of frame entries in common use: the oldest with separate
// numbers, the one with "frame" and "offset", and the one with "textureRect"
// and "spriteOffset".
SpriteFrame frameOf(const std::string& name, const XMLElement& d, const std::string& where) {
    SpriteFrame f;
    f.name = name;
    // Left unset here: each branch below fills all three arrays or throws.
    float r[4], o[2], s[2];
    // The layout is recognised by one key of its own, tested in this order; an entry that has both
    // "frame" and "x" is read by the first branch.
    if (valueOf(d, "frame")) {
        read(d, "frame", 4, r, "{{x,y},{w,h}}", where);
        read(d, "offset", 2, o, "{x,y}", where);
        read(d, "sourceSize", 2, s, "{w,h}", where);
        f.rotated = flag(d, "rotated", where);
    } else if (valueOf(d, "textureRect")) {
        read(d, "textureRect", 4, r, "{{x,y},{w,h}}", where);
        read(d, "spriteOffset", 2, o, "{x,y}", where);
        read(d, "spriteSourceSize", 2, s, "{w,h}", where);
        f.rotated = flag(d, "textureRotated", where);
    } else if (valueOf(d, "x")) {
        const char* keys[] = {"x", "y", "width", "height"};
        // The oldest layout has one number per key, and no flag is read for it, so `rotated` stays
        // false.
        for (int i = 0; i < 4; ++i) read(d, keys[i], 1, &r[i], "a number", where);
        read(d, "offsetX", 1, &o[0], "a number", where);
        read(d, "offsetY", 1, &o[1], "a number", where);
        read(d, "originalWidth", 1, &s[0], "a number", where);
        read(d, "originalHeight", 1, &s[1], "a number", where);
    } else {
        throw Fault{where + ": no frame rectangle"};
    }
    // Zero sizes pass. NaN cannot get here, because numbers refuses it.
    if (r[2] < 0 || r[3] < 0 || s[0] < 0 || s[1] < 0) throw Fault{where + ": sizes must not be negative"};
    f.rect = Rect(r[0], r[1], r[2], r[3]);
    f.offset = Vec2(o[0], o[1]);
    f.sourceSize = Size(s[0], s[1]);
    return f;
}

// Keeps the slash, so a file name can be appended directly: "ui/hero.plist" gives "ui/", and
// "hero.plist" gives an empty text.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::getInstance() {
    static SpriteFrameCache instance;
    return instance;
}

// Fills a local sheet and moves it to `out` at the very end, so a failed parse leaves `out` as it
// was. One bad frame refuses the whole list.
bool SpriteFrameCache::parse(const std::string& bytes, const std::string& plistPath, const std::string& texture,
                             Sheet& out, std::string& error) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        error = std::string("not XML (") + doc.ErrorName() + ", line " + std::to_string(doc.ErrorLineNum()) + ")";
        return false;
    }
    const XMLElement* plist = doc.RootElement();
    const XMLElement* top = plist ? plist->FirstChildElement() : nullptr;
    if (!isNamed(plist, "plist") || !isNamed(top, "dict")) {
        error = "not a property list with a dictionary";
        return false;
    }
    const XMLElement* frames = valueOf(*top, "frames");
    if (!isNamed(frames, "dict")) {
        error = "no \"frames\" dictionary";
        return false;
    }
    Sheet sheet;
    try {
        for (const XMLElement* k = frames->FirstChildElement(); k; k = k->NextSiblingElement()) {
            if (!isNamed(k, "key")) continue;
            const std::string name = textOf(k);
            const std::string where = "frames/" + name;
            const XMLElement* d = k->NextSiblingElement();
            if (!isNamed(d, "dict")) throw Fault{where + ": must be a dictionary"};
            sheet.frames.push_back(frameOf(name, *d, where));
        }
    } catch (const Fault& f) {
        error = f.text;
        return false;
    }
    sheet.texture = texture;
    // The caller's texture comes first, then the name in the metadata, taken relative to the
    // list's folder, and last the list's own name with .png.
    if (sheet.texture.empty()) {
        const XMLElement* meta = valueOf(*top, "metadata");
        const XMLElement* file = isNamed(meta, "dict") ? valueOf(*meta, "textureFileName") : nullptr;
        if (isNamed(file, "string") && *textOf(file)) {
            sheet.texture = folderOf(plistPath) + textOf(file);
        } else {
            const std::size_t dot = plistPath.rfind('.');
            // A dot counts only within the file name: "ui/hero.plist" becomes "ui/hero.png", while
            // the dot in "v1.2/hero" belongs to the folder and the result is "v1.2/hero.png".
            const bool hasExtension = dot != std::string::npos && dot >= folderOf(plistPath).size();
            sheet.texture = (hasExtension ? plistPath.substr(0, dot) : plistPath) + ".png";
        }
    }
    for (SpriteFrame& f : sheet.frames) f.texture = sheet.texture;
    out = std::move(sheet);
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath, const std::string& texture) {
    if (isSheetLoaded(plistPath)) {
        // Only adds a hold: addSheet ignores the empty sheet when the path is already held. The
        // file is not read again, and `texture` has no effect on this path.
        addSheet(plistPath, {});
        return true;
    }
    std::string bytes, error;
    Sheet sheet;
    if (!FileUtils::getInstance().getContents(plistPath, bytes)) {
        Log::assetFailed("sprite list not found: " + plistPath);
        return false;
    }
    if (!parse(bytes, plistPath, texture, sheet, error)) {
        Log::assetFailed("sprite list " + plistPath + ": " + error);
        return false;
    }
    addSheet(plistPath, std::move(sheet));
    return true;
}

void SpriteFrameCache::addSheet(const std::string& plistPath, Sheet sheet) {
    Loaded& loaded = sheets[plistPath];
    // Tests the count from before the increment, so only the first hold goes on to store frames.
    if (loaded.holds++ > 0) return;
    loaded.order = nextOrder++;
    // Shared and const: code that still holds a frame keeps it alive after its sheet is removed.
    for (SpriteFrame& f : sheet.frames) loaded.frames.push_back(std::make_shared<const SpriteFrame>(std::move(f)));
    reindex();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plistPath) {
    auto it = sheets.find(plistPath);
    // An unknown path is ignored. After two adds the first remove brings the count to 1 and stops
    // here; the second reaches 0 and erases the sheet.
    if (it == sheets.end() || --it->second.holds > 0) return;
    sheets.erase(it);
    reindex();
}

std::shared_ptr<const SpriteFrame> SpriteFrameCache::getSpriteFrame(const std::string& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Drops the sheets whatever their holds are; a later remove for one of them finds nothing and
// returns.
void SpriteFrameCache::clear() {
    sheets.clear();
    byName.clear();
}

void SpriteFrameCache::reindex() {
    std::vector<const Loaded*> inOrder;
    for (const auto& s : sheets) inOrder.push_back(&s.second);
    // Sheets are visited in the order they were added, so for a name in several sheets the latest
    // one wins. If A and then B both hold "hero", B's frame is found; once B is removed,
    // rebuilding brings A's back.
    std::sort(inOrder.begin(), inOrder.end(), [](const Loaded* a, const Loaded* b) { return a->order < b->order; });
    byName.clear();
    for (const Loaded* s : inOrder)
        for (const auto& f : s->frames) byName[f->name] = f;
}

}  // namespace engine
