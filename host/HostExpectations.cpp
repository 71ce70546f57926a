/*
 * Checks what a run shows against the expectations of its events file and keeps a Result for each
 * one checked or reported as missed. Log texts are collected in the constructor, because seeLog()
 * must be watching for them before check() asks; nodes and their texts are looked up at the moment
 * of check(). checkPicture() compares a drawn frame with a golden picture, or writes that picture
 * when updating. Failures go through record(), which counts and prints them. The mutex guards the
 * log watches and nothing else, so results belong to one thread.
 */
#include "host/HostExpectations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <boost/filesystem.hpp>

#include "engine/render/Canvas.h"
#include "engine/ui/ShownText.h"
#include "stage/handleNodeUrl.h"
#include "util/QNCharset.h"

namespace {

// Valid UTF-8 with at least one byte above ASCII: a text written as UTF-8.
bool isUtf8Text(std::string_view s) {
    // Stays false for plain ASCII and for an empty string, which are then compared byte for byte.
    bool wide = false;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        std::size_t n = 0;
        uint32_t cp = 0;
        // The lead byte gives the number of following bytes, n, and the top bits of the value. For
        // E4 B8 AD, n is 2 and cp goes from 4 to 0x138 to 0x4E2D.
        if ((c & 0xe0) == 0xc0) {
            n = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // `i + n` is the index of the last byte of the sequence, so one cut off by the end of the
        // text is refused before anything past it is read.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast[n] is the smallest value that needs n + 1 bytes: C0 80 decodes to 0, below 0x80,
        // and is refused.
        if (cp < kLeast[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return wide;
}

// The game's text in the form the file's text was written in.
std::string comparable(const std::string& gameText, bool utf8) {
    return utf8 ? qn::gbkToUtf8(gameText) : gameText;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Beside `golden` in `dir` (or beside it): NAME.FRAME.WHAT.png.
std::string picturePath(const std::string& golden, const std::string& dir, long frame, const char* what) {
    namespace fs = boost::filesystem;
    // "gold/menu.png" at frame 30 with `what` "diff" gives "out/menu.30.diff.png" for the
    // directory "out", and "gold/menu.30.diff.png" for an empty one. A golden name without a
    // folder then gives the bare file name.
    const fs::path g(golden);
    fs::path folder = dir.empty() ? g.parent_path() : fs::path(dir);
    std::string stem = g.filename().string();
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) stem.erase(stem.size() - 4);
    const std::string name = stem + "." + std::to_string(frame) + "." + what + ".png";
    return folder.empty() ? name : (folder / name).string();
}

}  // namespace

HostExpectations::HostExpectations(const std::vector<HostEvent>& events, bool updateGolden, std::string pictureDir,
                                   Converter forTerminal)
    : updateGolden(updateGolden), pictureDir(std::move(pictureDir)), forTerminal(std::move(forTerminal)) {
    // A line may go by long before the frame of its expectation, so the watches must exist from
    // the start. One of `gbk` and `utf8` is filled and the other stays empty, which is how
    // seeLog() tells them apart; this relies on parseExpectation() refusing an empty text.
    for (const HostEvent& e : events) {
        if (e.kind != HostEvent::Kind::ExpectLog) continue;
        const bool utf8 = isUtf8Text(e.text);
        auto same = [&](const LogWatch& w) { return (utf8 ? w.utf8 : w.gbk) == e.text; };
        if (std::find_if(logWatches.begin(), logWatches.end(), same) != logWatches.end()) continue;
        LogWatch w;
        (utf8 ? w.utf8 : w.gbk) = e.text;
        logWatches.push_back(std::move(w));
    }
}

bool HostExpectations::isExpectation(HostEvent::Kind kind) {
    return kind == HostEvent::Kind::ExpectNode || kind == HostEvent::Kind::ExpectText ||
           kind == HostEvent::Kind::ExpectLog || kind == HostEvent::Kind::ExpectSnapshot;
}

void HostExpectations::seeLog(std::string_view line) {
    std::lock_guard<std::mutex> guard(logLock);
    std::string converted;
    bool convertedYet = false;
    for (LogWatch& w : logWatches) {
        // Once found, a text stays found, and later lines are not searched for it.
        if (w.seen) continue;
        if (!w.gbk.empty()) {
            w.seen = line.find(w.gbk) != std::string_view::npos;
            continue;
        }
        // Converted at most once a line, and only if a UTF-8 text is still waited for; the other
        // watches search the line as it came.
        if (!convertedYet) {
            converted = qn::gbkToUtf8(line);
            convertedYet = true;
        }
        w.seen = converted.find(w.utf8) != std::string::npos;
    }
}

// `message` is kept in the result and `line` is printed. Both are ignored on a pass, so callers
// may build them before they know the outcome.
bool HostExpectations::record(const HostEvent& e, bool passed, const std::string& message,
                              const std::string& line) {
    Result r;
    r.where = e.where;
    r.frame = e.frame;
    r.passed = passed;
    if (!passed) {
        r.message = message;
        ++failed;
        const std::string text = "qnrun: " + e.place + ": expectation failed: " + line + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    done.push_back(std::move(r));
    return passed;
}

// Whatever is neither expect-log nor expect-node is handled as expect-text, so the caller has to
// send an expect-snapshot to checkPicture() instead.
bool HostExpectations::check(const HostEvent& e) {
    if (e.kind == HostEvent::Kind::ExpectLog) {
        const bool utf8 = isUtf8Text(e.text);
        bool seen = false;
        {
            // The inner block releases the lock before record() writes to stderr, so threads that
            // log do not wait for that output.
            std::lock_guard<std::mutex> guard(logLock);
            for (const LogWatch& w : logWatches)
                if ((utf8 ? w.utf8 : w.gbk) == e.text) seen = w.seen;
        }
        const std::string why = "no log line holds " + quoted(e.text) + " before frame " + std::to_string(e.frame);
        return record(e, seen, why, why);
    }
    std::string error;
    engine::NodePtr node = handleNodeUrl(e.url, 0, error);
    // The same `error` is converted twice: to UTF-8 for the stored result and by forTerminal() for
    // the printed line.
    auto missing = [&](const std::string& what) {
        return record(e, false, what + "no node at " + e.url + " (" + qn::gbkToUtf8(error) + ")",
                      what + "no node at " + e.url + " (" + forTerminal(error) + ")");
    };
    if (e.kind == HostEvent::Kind::ExpectNode) {
        using State = HostEvent::NodeState;
        // Here a null node is the pass, so this has to come before the test that reports a missing
        // node.
        if (e.state == State::Absent) {
            if (!node) return record(e, true, {}, {});
            const std::string why = e.url + " names a node (" + node->kind() + ")";
            return record(e, false, why, why);
        }
        if (!node) return missing("");
        if (e.state == State::Exists) return record(e, true, {}, {});
        const bool visible = node->isVisibleInTree();
        const bool wanted = e.state == State::Visible;
        // Says how the node is, not what was wanted, so one text fits a failure of either state.
        const std::string why = e.url + (visible ? " is visible" : " is hidden (it or a parent is not visible)");
        return record(e, visible == wanted, why, why);
    }
    // expect-text
    if (!node) return missing("");
    std::string text;
    if (!engine::shownText(*node, text)) {
        const std::string why = e.url + " is a " + node->kind() + ", which shows no text";
        return record(e, false, why, why);
    }
    const bool utf8 = isUtf8Text(e.text);
    if (comparable(text, utf8) == e.text) return record(e, true, {}, {});
    // The expected text is quoted as the file holds it; only the game's text needs converting.
    return record(e, false, e.url + " shows " + quoted(qn::gbkToUtf8(text)) + ", expected " + quoted(e.text),
                  e.url + " shows " + quoted(forTerminal(text)) + ", expected " + quoted(e.text));
}

bool HostExpectations::checkPicture(const HostEvent& e, const engine::Canvas& frame) {
    // Updating compares nothing and returns true even if the picture cannot be written; that shows
    // in picturesWritten(), not in failures().
    if (updateGolden) {
        Result r;
        r.where = e.where;
        r.frame = e.frame;
        r.passed = true;
        r.golden = e.file;
        if (!frame.writePng(e.file)) {
            std::fprintf(stderr, "qnrun: cannot write the golden picture %s\n", e.file.c_str());
            picturesOk = false;
        } else {
            std::fprintf(stderr, "qnrun: %s: golden picture written: %s\n", e.place.c_str(), e.file.c_str());
        }
        done.push_back(std::move(r));
        return true;
    }
    std::unique_ptr<engine::Canvas> golden = engine::Canvas::readPng(e.file);
    std::string why;
    long differing = 0;
    int largest = 0;
    if (!golden) {
        why = "cannot read the golden picture " + e.file + " (--update-golden writes it)";
    } else if (golden->width() != frame.width() || golden->height() != frame.height()) {
        why = "the frame is " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
              ", the golden picture " + e.file + " " + std::to_string(golden->width()) + "x" +
              std::to_string(golden->height());
    } else {
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const engine::Canvas::Pixel a = frame.pixel(x, y), b = golden->pixel(x, y);
                // The largest difference of the three colour channels counts, and alpha is left
                // out. (10, 20, 30) against (12, 20, 25) gives 5, which passes with a tolerance of
                // 5 and differs with 4.
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                largest = std::max(largest, d);
                if (d > e.tolerance) ++differing;
            }
        }
        // A pass is stored here directly because it also carries the golden picture's name, which
        // record() does not set.
        if (differing == 0) {
            Result r;
            r.where = e.where;
            r.frame = e.frame;
            r.passed = true;
            r.golden = e.file;
            done.push_back(std::move(r));
            return true;
        }
        // The width is widened to long first, so the product is not computed in int.
        why = std::to_string(differing) + " of " + std::to_string(long{frame.width()} * frame.height()) +
              " pixels differ from " + e.file + " by more than " + std::to_string(e.tolerance) +
              " (at most " + std::to_string(largest) + ")";
    }
    // The frame as drawn, and where it differs: the frame dimmed, each
    // differing pixel red.
    const std::string actual = picturePath(e.file, pictureDir, e.frame, "actual");
    std::string diff;
    bool written = frame.writePng(actual);
    // `differing` is above 0 only if the golden picture was read and has the frame's size, so
    // reading its pixels here is valid. The other two failures write the actual frame alone.
    if (differing > 0) {
        diff = picturePath(e.file, pictureDir, e.frame, "diff");
        engine::Canvas marked(frame.width(), frame.height());
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const engine::Canvas::Pixel a = frame.pixel(x, y), b = golden->pixel(x, y);
                // Must stay the same measure as in the count above, or the red pixels would not
                // match the number reported.
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                // Dividing by 6 instead of 3 halves the mean, so the grey is at most 127 and the
                // red stands out: (120, 90, 60) becomes 45.
                const uint8_t grey = static_cast<uint8_t>((a.r + a.g + a.b) / 6);
                marked.setPixel(x, y, d > e.tolerance ? engine::Canvas::Pixel{255, 0, 0, 255}
                                                      : engine::Canvas::Pixel{grey, grey, grey, 255});
            }
        }
        // writePng() stands first, so the diff is still written when the actual frame could not
        // be.
        written = marked.writePng(diff) && written;
    }
    if (!written) {
        std::fprintf(stderr, "qnrun: cannot write the pictures of a failed expect-snapshot: %s%s%s\n", actual.c_str(),
                     diff.empty() ? "" : ", ", diff.c_str());
        picturesOk = false;
    }
    why += "; the frame: " + actual + (diff.empty() ? std::string() : ", the differences: " + diff);
    record(e, false, why, why);
    // record() has just appended this result, so back() is the one to complete with the picture
    // paths.
    Result& r = done.back();
    r.golden = e.file;
    r.actual = actual;
    r.diff = diff;
    return false;
}

// Counts and prints like any other failure, so a run that ends early cannot pass over its later
// checks unnoticed. A snapshot still gets its golden name, as in checkPicture().
void HostExpectations::notChecked(const HostEvent& e, long framesRun) {
    const std::string why = "never checked: the run ended after frame " + std::to_string(framesRun);
    record(e, false, why, why);
    if (e.kind == HostEvent::Kind::ExpectSnapshot) done.back().golden = e.file;
}
