#include "host/SystemTexts.h"

#include <cstring>
#include <vector>

#include "container/QNContainerTexts.h"
#include "frame/QNFrameTexts.h"
#include "map/QNMapTexts.h"
#include "net/QNNetTexts.h"
#include "runtime/QNRuntimeTexts.h"
#include "stage/StageTexts.h"
#include "util/QNUtilTexts.h"

namespace {

// A text split at its printf fields: the literal pieces, in order.
struct Pattern {
    const qn::QNText* text;
    std::vector<std::string> pieces;
    std::size_t literal = 0;  // bytes of the pieces, to rank matches
};

std::vector<std::string> piecesOf(const char* format) {
    std::vector<std::string> pieces(1);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            pieces.back() += *p;
            continue;
        }
        if (p[1] == '%') {
            pieces.back() += '%';
            ++p;
            continue;
        }
        // A field: flags, width, length and the conversion letter.
        ++p;
        while (*p && std::strchr("0123456789.-+ #$hlLqjzt", *p)) ++p;
        if (!*p) break;
        pieces.emplace_back();
    }
    return pieces;
}

template <unsigned N>
void add(std::vector<const qn::QNText*>& to, const qn::QNText (&texts)[N]) {
    for (const qn::QNText& t : texts) to.push_back(&t);
}

const std::vector<const qn::QNText*>& texts() {
    static const std::vector<const qn::QNText*> list = [] {
        std::vector<const qn::QNText*> all;
        add(all, qn::texts::kAllQNRuntimeTexts);
        add(all, qn::texts::kAllQNFrameTexts);
        add(all, qn::texts::kAllQNNetTexts);
        add(all, qn::texts::kAllQNContainerTexts);
        add(all, qn::texts::kAllQNUtilTexts);
        add(all, qn::texts::kAllQNMapTexts);
        add(all, qn::texts::kAllStageTexts);
        return all;
    }();
    return list;
}

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = [] {
        std::vector<Pattern> all;
        for (const qn::QNText* t : texts()) {
            Pattern p{t, piecesOf(t->gbk)};
            for (const std::string& piece : p.pieces) p.literal += piece.size();
            all.push_back(std::move(p));
        }
        return all;
    }();
    return list;
}

// The pieces stand in the report in order (the first and last anywhere);
// `fields` gets what stands between them. A field at the start runs from the
// report's start, one at the end up to the call text that follows a report
// ("    r=order(...);") or the report's end.
bool matches(const Pattern& p, const std::string& report, std::vector<std::string>* fields = nullptr) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < p.pieces.size(); ++i) {
        const std::string& piece = p.pieces[i];
        std::size_t found = at;
        if (!piece.empty()) {
            found = report.find(piece, at);
            if (found == std::string::npos) return false;
        } else if (i + 1 == p.pieces.size()) {
            found = std::min(report.find("    ", at), report.size());
        }
        if (fields && i > 0) fields->push_back(report.substr(at, found - at));
        at = found + piece.size();
    }
    return p.literal > 0;
}

}  // namespace

namespace {

const Pattern* best(const std::string& report) {
    const Pattern* found = nullptr;
    for (const Pattern& p : patterns())
        if ((!found || p.literal > found->literal) && matches(p, report)) found = &p;
    return found;
}

}  // namespace

const qn::QNText* SystemTexts::find(const std::string& report) {
    const Pattern* p = best(report);
    return p ? p->text : nullptr;
}

std::string SystemTexts::meaningOf(const std::string& report) {
    const Pattern* p = best(report);
    if (!p) return {};
    std::vector<std::string> fields;
    matches(*p, report, &fields);
    std::string out;
    std::size_t next = 0;
    for (const char* c = p->text->meaning; *c; ++c) {
        if (c[0] == '%' && c[1] == 's' && next < fields.size()) {
            out += fields[next++];
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

const qn::QNText* const* SystemTexts::all(unsigned& count) {
    count = static_cast<unsigned>(texts().size());
    return texts().data();
}
