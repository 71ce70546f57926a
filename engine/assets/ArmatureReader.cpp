/*
 * Parses the bytes of an animation file into a File of sprite list references and armatures, or
 * into one error text. read() walks the document from the top and hands each part to a helper:
 * bone() and display() for the skeleton, movement() for the timelines, pose() for both. The
 * helpers get the armature built so far, so bones must be read in order and all of them before the
 * movements that look them up by name. A fault at any depth is thrown by fail() and caught in
 * read(), which fills the caller's File only at the very end.
 */
#include "engine/assets/ArmatureReader.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/assets/JsonFields.h"

namespace engine {

using nlohmann::json;

namespace {

using jsonFields::fail;
using jsonFields::integer;
using jsonFields::list;
using jsonFields::member;
using jsonFields::number;
using jsonFields::text;
using jsonFields::toFloat;

// Has to run before members are looked up: find() on a JSON value that is no object reports every
// key as missing, so a stray number or list would pass as an object with nothing set.
void object(const json& v, const std::string& where) {
    if (!v.is_object()) fail(where, "must be an object");
}

// Stricter than a lone number: a list of one or three entries fails the file, and only a missing
// member gives the fallback.
Vec2 pair(const json& o, const char* key, const std::string& where, Vec2 fallback) {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
        fail(where, std::string(key) + " must be [x, y]");
    return Vec2(toFloat((*v)[0].get<double>()), toFloat((*v)[1].get<double>()));
}

// Members not given keep the values of `base` (the bone's rest pose).
ArmatureData::Pose pose(const json& o, const std::string& where, const ArmatureData::Pose& base) {
    ArmatureData::Pose p = base;
    p.position = pair(o, "position", where, base.position);
    p.rotation = number(o, "rotation", where, base.rotation);
    // One number scales both axes, a pair sets them apart: 2 gives 2 and 2, [1, 3] gives 1 and 3.
    // Anything else fails in pair(), whose fallback is never used here because the member is known
    // to exist.
    if (const json* s = member(o, "scale"); s && s->is_number()) {
        p.scaleX = p.scaleY = toFloat(s->get<double>());
    } else if (s) {
        const Vec2 sxy = pair(o, "scale", where, Vec2());
        p.scaleX = sxy.x;
        p.scaleY = sxy.y;
    }
    // Clamped to 0..255 before the cast, so 300 is stored as 255 instead of wrapping round to 44.
    p.opacity = static_cast<uint8_t>(integer(o, "opacity", where, base.opacity, 0, 255));
    p.display = integer(o, "display", where, base.display, -1, INT_MAX);
    return p;
}

// A name starting with '/' is taken as it is; others are appended to the folder, so "hero/" and
// "arm.png" give "hero/arm.png". An empty name would give the folder itself, which is why callers
// deal with empty names first.
std::string path(const std::string& folder, const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : folder + name;
}

ArmatureData::Display display(const json& d, const std::string& where, const std::string& folder) {
    object(d, where);
    ArmatureData::Display out;
    const std::string frame = text(d, "frame", where);
    const std::string image = text(d, "image", where);
    // The two are equal when both are given or both are missing, so this one test refuses either
    // case.
    if (frame.empty() == image.empty()) fail(where, "needs one of frame and image");
    if (!frame.empty()) {
        out.kind = ArmatureData::Display::Kind::kFrame;
        out.name = frame;
    } else {
        // The kind stays at the default of Display. An image is a file and gets the folder; a
        // frame name above is stored unchanged.
        out.name = path(folder, image);
    }
    return out;
}

// `data` holds just the bones read before this one. A parent is searched among those, so its index
// is lower than the child's, and a bone can neither be its own parent nor close a loop.
ArmatureData::Bone bone(const json& b, const std::string& where, const ArmatureData& data, const std::string& folder) {
    object(b, where);
    ArmatureData::Bone out;
    out.name = text(b, "name", where);
    if (out.name.empty()) fail(where, "a bone needs a name");
    for (const ArmatureData::Bone& earlier : data.bones)
        if (earlier.name == out.name) fail(where, "bone \"" + out.name + "\" comes twice");
    const std::string parent = text(b, "parent", where);
    if (!parent.empty()) {
        auto it = std::find_if(data.bones.begin(), data.bones.end(),
                               [&](const ArmatureData::Bone& e) { return e.name == parent; });
        if (it == data.bones.end()) fail(where, "parent \"" + parent + "\" is not an earlier bone");
        out.parent = static_cast<int>(it - data.bones.begin());
    }
    out.zOrder = integer(b, "zOrder", where, 0, INT_MIN, INT_MAX);
    // The pose members sit directly in the bone's object. The result is what key frames of this
    // bone later fall back to.
    out.rest = pose(b, where, ArmatureData::Pose());
    const json& displays = list(b, "displays", where);
    for (std::size_t i = 0; i < displays.size(); ++i)
        out.displays.push_back(display(displays[i], where + "/displays/" + std::to_string(i), folder));
    return out;
}

ArmatureData::Movement movement(const json& m, const std::string& where, const ArmatureData& data) {
    object(m, where);
    ArmatureData::Movement out;
    out.name = text(m, "name", where);
    const json* frames = member(m, "frames");
    // Compared as long long before the narrowing below, so a huge count is refused and not cut
    // down to a small int. A count written as 2.0 is refused too, being no JSON integer.
    if (!frames || !frames->is_number_integer() || frames->get<long long>() < 0 ||
        frames->get<long long>() > ArmatureReader::kMaxFrames)
        fail(where, "frames must be a whole number from 0 to " + std::to_string(ArmatureReader::kMaxFrames));
    out.frameCount = static_cast<int>(frames->get<long long>());
    out.frameRate = number(m, "fps", where, 60);
    // Tested after the conversion to float, so a rate tiny enough to round to 0 is refused as
    // well.
    if (!(out.frameRate > 0)) fail(where, "fps must be above 0");
    const json* bones = member(m, "bones");
    if (!bones) return out;
    if (!bones->is_object()) fail(where, "bones must be an object of key frame lists by bone name");
    // The JSON library keeps object members sorted by key, so timelines come out in order of bone
    // name, not of bone index. Use Timeline::bone to match them up.
    for (const auto& item : bones->items()) {
        const std::string& name = item.key();
        const json& keys = item.value();
        const std::string at = where + "/bones/" + name;
        auto it = std::find_if(data.bones.begin(), data.bones.end(),
                               [&](const ArmatureData::Bone& b) { return b.name == name; });
        if (it == data.bones.end()) fail(at, "no such bone");
        if (!keys.is_array()) fail(at, "must be a list of key frames");
        ArmatureData::Timeline line;
        line.bone = static_cast<int>(it - data.bones.begin());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string k = at + "/" + std::to_string(i);
            object(keys[i], k);
            const json* f = member(keys[i], "frame");
            if (!f || !f->is_number_integer()) fail(k, "frame must be a whole number");
            const long long frame = f->get<long long>();
            // Starting from -1 lets the first key sit at frame 0.
            const long long last = line.keys.empty() ? -1 : line.keys.back().frame;
            // With 10 frames, keys at 0, 4 and 9 pass, while a second 4 or a 10 is refused. The
            // max() lets a movement of 0 frames still hold one key at frame 0.
            if (frame <= last || frame >= std::max(out.frameCount, 1))
                fail(k, "frame must come after the previous key and before the movement's end");
            // Members missing from a key come from the bone's rest pose, not from the key before
            // it: a key that gives just a rotation puts the bone back at its rest position.
            line.keys.push_back({static_cast<int>(frame), pose(keys[i], k, it->rest)});
        }
        // A bone with an empty key list gets no timeline, so each stored timeline has at least one
        // key.
        if (!line.keys.empty()) out.timelines.push_back(std::move(line));
    }
    return out;
}

}  // namespace

bool ArmatureReader::read(const std::string& bytes, const std::string& folder, File& out, std::string& error) {
    // With exceptions switched off, broken JSON comes back as a discarded value, which the first
    // check below turns into an ordinary error.
    const json doc = json::parse(bytes, nullptr, false);
    try {
        if (doc.is_discarded() || !doc.is_object()) fail("file", "not a JSON object");
        if (text(doc, "type", "file") != "animation") fail("file", "type must be \"animation\"");
        const json* version = member(doc, "version");
        if (!version || !version->is_number() || version->get<double>() != 1) fail("file", "version must be 1");
        File file;
        const json& sheets = list(doc, "spriteSheets", "file");
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string where = "spriteSheets/" + std::to_string(i);
            object(sheets[i], where);
            const std::string plist = text(sheets[i], "plist", where);
            if (plist.empty()) fail(where, "a sprite list needs its plist");
            const std::string image = text(sheets[i], "image", where);
            // An empty image must stay empty, since path() would turn it into the folder name and
            // hide that none was given.
            file.sheets.push_back({path(folder, plist), image.empty() ? "" : path(folder, image)});
        }
        const json* armatures = member(doc, "armatures");
        if (!armatures || !armatures->is_array()) fail("file", "no \"armatures\" list");
        for (std::size_t a = 0; a < armatures->size(); ++a) {
            const json& o = (*armatures)[a];
            const std::string where = "armatures/" + std::to_string(a);
            object(o, where);
            ArmatureData data;
            data.name = text(o, "name", where);
            if (data.name.empty()) fail(where, "an animation needs a name");
            const json& bones = list(o, "bones", where);
            // Checked before the loop because each bone is compared with all earlier ones, so the
            // work grows with the square of the count.
            if (bones.size() > static_cast<std::size_t>(kMaxBones))
                fail(where, "more than " + std::to_string(kMaxBones) + " bones");
            for (std::size_t i = 0; i < bones.size(); ++i)
                data.bones.push_back(bone(bones[i], where + "/bones/" + std::to_string(i), data, folder));
            const json& movements = list(o, "movements", where);
            for (std::size_t i = 0; i < movements.size(); ++i)
                data.movements.push_back(movement(movements[i], where + "/movements/" + std::to_string(i), data));
            file.armatures.push_back(std::move(data));
        }
        // Reached only when everything was read, so on failure `out` keeps its former content and
        // just `error` is written.
        out = std::move(file);
        return true;
    } catch (const JsonFieldError& f) {
        error = f.what();
    } catch (const json::exception& e) {
        error = std::string("file: ") + e.what();
    }
    return false;
}

}  // namespace engine
