/*
 * Builds the whole results page in one string and hands it to AtomicFile::write at the end, so a
 * picture that cannot be copied ends the call before index.html is written. HtmlReport::write
 * makes the folder, counts the failures, then goes over the outcomes twice: once for the table,
 * once for the sections its rows link to. One PictureLinks serves the whole call, since its
 * counter keeps the names of copied pictures apart. Text from the outcomes passes through esc, and
 * picture links through urlOf, before it joins the markup.
 */
#include "host/HtmlReport.h"

#include <cctype>
#include <cstdio>

#include <boost/filesystem.hpp>

#include "host/AtomicFile.h"
#include "host/MarkupText.h"
#include "host/TestOutcome.h"

namespace fs = boost::filesystem;

namespace {

// The class names here must match those the markup below writes: pass and fail colour the badges
// and the summary, fail reddens a section's edge, and ok marks a list entry that is not a failure.
// The rules go inside the page, so index.html needs no stylesheet beside it.
const char* const kStyle = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 24px; color: #1d2330; background: #f5f6f8; }
h1 { font-size: 20px; margin: 0 0 4px; }
.summary { margin: 0 0 18px; color: #4a5160; }
.summary b.fail { color: #b3261e; } .summary b.pass { color: #1e7d32; }
table.list { border-collapse: collapse; background: #fff; margin-bottom: 22px; }
table.list td, table.list th { padding: 4px 12px; border-bottom: 1px solid #e3e5ea; text-align: left; }
table.list td.name, table.list td.time { white-space: nowrap; }
.badge { display: inline-block; min-width: 38px; text-align: center; border-radius: 4px; padding: 1px 6px;
  font-weight: 600; font-size: 12px; color: #fff; }
.badge.pass { background: #1e7d32; } .badge.fail { background: #b3261e; }
section { background: #fff; border: 1px solid #dfe2e8; border-left: 5px solid #1e7d32; border-radius: 6px;
  padding: 10px 16px; margin-bottom: 16px; }
section.fail { border-left-color: #b3261e; }
section h2 { font-size: 16px; margin: 2px 0 6px; }
.file, .time { color: #6b7280; font-size: 12px; }
.reason { color: #b3261e; font-weight: 600; margin: 6px 0; }
ul.entries { list-style: none; padding: 0; margin: 6px 0; }
ul.entries li { padding: 6px 8px; margin: 4px 0; background: #fdf2f1; border-radius: 4px; }
ul.entries li.ok { background: #f0f6f1; }
.kind { font-weight: 600; } .where { font-family: ui-monospace, monospace; color: #5b21b6; }
.chain { color: #6b7280; font-size: 12px; }
.pictures { display: flex; flex-wrap: wrap; gap: 10px; margin: 8px 0; }
figure { margin: 0; } figure img { max-width: 300px; border: 1px solid #cfd3da; display: block; }
figcaption { font-size: 12px; color: #6b7280; }
pre { background: #1d2330; color: #e6e8ee; padding: 8px; overflow-x: auto; font-size: 12px; max-height: 180px; }
)";

std::string esc(const std::string& text) { return MarkupText::escape(text); }

// Two decimals and the unit, for reading: 0.5 becomes "0.50 s".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Pictures by a link the page can follow: their path below the page's
// folder, or a copy made there.
class PictureLinks {
public:
    // Resolved once here, as link() resolves each picture, so that a symlink or a relative name
    // does not make a picture inside the folder look as if it were outside.
    explicit PictureLinks(const fs::path& dir) : dir(fs::weakly_canonical(dir)) {}

    // Sets `href` to a path relative to the page's folder, not yet escaped; false with `error` set
    // when the copy failed.
    bool link(const std::string& picture, std::string& href, std::string& error) {
        boost::system::error_code ec;
        const fs::path source = fs::weakly_canonical(picture, ec);
        // With the page in /out/html, /out/html/golden/a.png gives golden/a.png and is linked
        // where it stands. /out/run/a.png gives ../run/a.png, and the leading ".." sends it to the
        // copy below.
        const fs::path relative = source.lexically_relative(dir);
        if (!ec && !relative.empty() && *relative.begin() != "..") {
            href = relative.generic_string();
            return true;
        }
        // The number keeps pictures of the same name from different folders apart: two files
        // diff.png become 1-diff.png and 2-diff.png.
        const fs::path copy = dir / "pictures" / (std::to_string(++copies) + "-" + source.filename().string());
        fs::create_directories(copy.parent_path(), ec);
        // The count starts from 1 in each report, so a copy from an earlier run may hold this name
        // and is replaced. The result also takes the place of the one from create_directories, so
        // a folder that could not be made shows up as a failed copy.
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy the picture " + picture + " into " + copy.string() + " (" + ec.message() + ")";
            return false;
        }
        href = copy.lexically_relative(dir).generic_string();
        return true;
    }

private:
    fs::path dir;
    int copies = 0;
};

// An href's path segments, each escaped for a URL (names may hold blanks,
// # or ?), then for the attribute.
std::string urlOf(const std::string& href) {
    std::string out;
    // Unsigned, because isalnum is undefined for negative values other than EOF, and a
    // sign-extended byte would print more than two hex digits.
    for (unsigned char c : href) {
        // Slashes stay because they part the segments, and bytes from 0x80 up stay so that UTF-8
        // names reach esc() whole. "a #1.png" becomes "a%20%231.png".
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~' || c >= 0x80) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return esc(out);
}

// Appends one row of pictures, or nothing for an empty list. On false the div is left open in
// `html`, so the caller has to drop the string, as write() does.
bool figures(const std::vector<std::string>& pictures, PictureLinks& links, std::string& html, std::string& error) {
    if (pictures.empty()) return true;
    html += "<div class=\"pictures\">";
    for (const std::string& p : pictures) {
        std::string href;
        if (!links.link(p, href, error)) return false;
        html += "<figure><a href=\"" + urlOf(href) + "\"><img src=\"" + urlOf(href) + "\" alt=\"" +
                esc(fs::path(p).filename().string()) + "\"></a><figcaption>" +
                esc(fs::path(p).filename().string()) + "</figcaption></figure>";
    }
    html += "</div>\n";
    return true;
}

// Made from the index rather than the name, so two scenarios of the same name still get their own
// ids: the first table row links to #s0, the id of the first section.
std::string anchor(std::size_t index) { return "s" + std::to_string(index); }

}  // namespace

bool HtmlReport::write(const std::string& dir, const std::vector<TestOutcome>& outcomes, double seconds,
                       std::string& error) {
    boost::system::error_code ec;
    fs::create_directories(dir, ec);
    // Asks whether the folder is there instead of looking at the result of the creation: one that
    // already existed will do, and a plain file of that name is refused.
    if (!fs::is_directory(dir, ec)) {
        error = "cannot create the HTML folder " + dir;
        return false;
    }
    PictureLinks links(dir);
    std::size_t failed = 0;
    for (const TestOutcome& o : outcomes) failed += o.passed() ? 0 : 1;
    const std::string counts = std::to_string(outcomes.size() - failed) + " passed, " + std::to_string(failed) + " failed";
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>qnrun test: " + counts +
                       "</title>\n<style>" + kStyle + "</style></head><body>\n";
    // The failed count is red only when it is not zero; "0 failed" takes the pass colour.
    html += "<h1>qnrun test</h1>\n<p class=\"summary\"><b class=\"pass\">" + std::to_string(outcomes.size() - failed) +
            " passed</b>, <b class=\"" + (failed ? "fail" : "pass") + "\">" + std::to_string(failed) + " failed</b> in " +
            secondsText(seconds) + "</p>\n";
    html += "<table class=\"list\"><tr><th></th><th>scenario</th><th>time</th><th>result</th></tr>\n";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const TestOutcome& o = outcomes[i];
        const char* cls = o.passed() ? "pass" : "fail";
        html += std::string("<tr><td><span class=\"badge ") + cls + "\">" + (o.passed() ? "PASS" : "FAIL") +
                "</span></td><td class=\"name\"><a href=\"#" + anchor(i) + "\">" + esc(o.getName()) +
                "</a></td><td class=\"time\">" +
                secondsText(o.getSeconds()) + "</td><td>" + esc(o.passed() ? std::string() : o.getReason()) +
                "</td></tr>\n";
    }
    html += "</table>\n";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const TestOutcome& o = outcomes[i];
        const char* cls = o.passed() ? "pass" : "fail";
        html += std::string("<section class=\"") + cls + "\" id=\"" + anchor(i) + "\"><h2><span class=\"badge " + cls +
                "\">" + (o.passed() ? "PASS" : "FAIL") + "</span> " + esc(o.getName()) + "</h2>\n";
        html += "<div class=\"file\">" + esc(o.getFile()) + " <span class=\"time\">(" + secondsText(o.getSeconds()) +
                ")</span></div>\n";
        if (!o.passed()) html += "<div class=\"reason\">" + esc(o.getReason()) + "</div>\n";
        if (!o.getEntries().empty()) {
            html += "<ul class=\"entries\">\n";
            for (const TestOutcome::Entry& e : o.getEntries()) {
                // Entries that did not fail are listed too, in the ok colour; the JUnit report
                // leaves them out.
                html += std::string("<li") + (e.failed ? "" : " class=\"ok\"") + "><span class=\"kind\">" + esc(e.kind) +
                        "</span>";
                // A negative frame is not printed; frame 0 is.
                if (e.frame >= 0) html += " in frame " + std::to_string(e.frame);
                if (!e.source.empty()) html += " at <span class=\"where\">" + esc(e.source) + "</span>";
                html += ": " + esc(e.text);
                if (e.count > 1) html += " <span class=\"chain\">(" + std::to_string(e.count) + " times)</span>";
                if (!e.chain.empty()) html += "<div class=\"chain\">from " + esc(e.chain) + "</div>";
                if (!figures(e.pictures, links, html, error)) return false;
                html += "</li>\n";
            }
            html += "</ul>\n";
        }
        if (!figures(o.getPictures(), links, html, error)) return false;
        // The log of a failed scenario starts unfolded, that of a passed one folded.
        if (!o.getLog().empty())
            html += std::string("<details") + (o.passed() ? "" : " open") + "><summary>log</summary><pre>" +
                    esc(o.getLog()) + "</pre></details>\n";
        html += "</section>\n";
    }
    html += "</body></html>\n";
    const std::string page = (fs::path(dir) / "index.html").string();
    if (AtomicFile::write(page, html)) return true;
    error = "cannot write the HTML page " + page;
    return false;
}
