#include "util/QNCommon.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/scene/Node.h"
#include "util/MD5.h"

namespace qn {

bool QNCommon::createDir(const char* path) {
    if (!path || !*path) return false;
    boost::system::error_code ec;
    boost::filesystem::create_directories(path, ec);
    if (ec) return false;
    // create_directories reports no error for an existing non-directory on
    // some versions; what the caller needs is a directory.
    return boost::filesystem::is_directory(path, ec) && !ec;
}

std::string QNCommon::MD5(const char* data, unsigned len) {
    qn::MD5 md5;
    md5.addData(data, len);
    md5.endCal();
    unsigned char code[16];
    md5.getCode(reinterpret_cast<char*>(code));
    static const char digits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i) {
        hex[2 * i] = digits[code[i] >> 4];
        hex[2 * i + 1] = digits[code[i] & 15];
    }
    return hex;
}

bool QNCommon::isUint(const char* text) {
    unsigned index;
    return string2UintIndex(text, index);
}

bool QNCommon::string2UintIndex(const char* text, unsigned& index) {
    index = 0;
    if (!text) return false;
    // The conversion saturates to the signed 32-bit range instead of
    // overflowing; the round trip below rejects anything it changed.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > 2147483647LL) value = 2147483647LL;
    if (value < -2147483648LL) value = -2147483648LL;
    index = static_cast<unsigned>(static_cast<int>(value));
    if (value < 0) return false;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%lu", static_cast<unsigned long>(value));
    return std::strcmp(printed, text) == 0;
}

double QNCommon::vectLength(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

double QNCommon::vectAngle(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0)) return 0;
    if (dx == 0) return dy > 0 ? 90 : 270;
    if (dy == 0) return dx > 0 ? 0 : 180;
    // The ratio takes the components truncated to whole pixels, so a short
    // component below 1 counts as 0 (and both below 1 give 0/0).
    double g = std::atan(std::fabs(std::trunc(dy)) / std::fabs(std::trunc(dx))) * 180 / kPi;
    if (dx > 0 && dy > 0) return g;
    if (dx < 0 && dy > 0) return 180 - g;
    if (dx < 0 && dy < 0) return 180 + g;
    return 360 - g;
}

void QNCommon::pointCrossLine(double& outX, double& outY, double x0, double y0, double x1,
                              double y1, double px, double py) {
    if (x0 == x1 && y0 == y1) return;
    if (y0 == y1) {
        outX = px;
        outY = y0;
        return;
    }
    if (x0 == x1) {
        outX = x0;
        outY = py;
        return;
    }
    // The line as A*x + B*y + C = 0.
    double a = 1 / (x1 - x0);
    double b = -1 / (y1 - y0);
    double c = y0 / (y1 - y0) - x0 / (x1 - x0);
    double d = a * a + b * b;
    outX = (b * b * px - a * b * py - a * c) / d;
    outY = (-a * b * px + a * a * py - b * c) / d;
}

void QNCommon::sleep(unsigned ms) {
    std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::milliseconds(ms));
}

std::string QNCommon::domain2IP(std::string domain) {
    namespace ip = boost::asio::ip;
    boost::system::error_code ec;
    // A dotted address needs no resolver; this also keeps it working on a host
    // whose only configured address is loopback, where address-configured
    // lookups find nothing.
    ip::address_v4 numeric = ip::make_address_v4(domain, ec);
    if (!ec) return numeric.to_string();
    try {
        boost::asio::io_context io;
        ip::tcp::resolver resolver(io);
        auto results = resolver.resolve(ip::tcp::v4(), domain, "",
                                        ip::tcp::resolver::address_configured, ec);
        if (ec || results.empty()) return std::string();
        return results.begin()->endpoint().address().to_string();
    } catch (const std::exception&) {
        return std::string();
    }
}

bool QNCommon::isTouchNode(const engine::Vec2& point, const engine::Node* node) {
    if (!node) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    getNodeRect(node, x0, y0, x1, y1);
    return point.x >= x0 && point.x <= x1 && point.y >= y0 && point.y <= y1;
}

bool isRectValid(double x0, double y0, double x1, double y1) { return x0 != x1 || y0 != y1; }

void getNodeRect(const engine::Node* node, double& x0, double& y0, double& x1, double& y1) {
    const engine::Rect box = node->getBoundingBox();
    // The box is already the content rectangle in the parent, lower-left at
    // its origin, whatever the anchor point.
    engine::Vec2 lower = box.origin;
    engine::Vec2 upper(box.maxX(), box.maxY());
    if (const engine::Node* parent = node->getParent()) {
        lower = parent->convertToWorldSpace(lower);
        upper = parent->convertToWorldSpace(upper);
    }
    // A rotated or mirrored parent may swap the corners.
    x0 = std::min(lower.x, upper.x);
    y0 = std::min(lower.y, upper.y);
    x1 = std::max(lower.x, upper.x);
    y1 = std::max(lower.y, upper.y);
    if (box.size.width != 0 || box.size.height != 0) return;
    for (const auto& child : node->getChildren()) {
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        getNodeRect(child.get(), cx0, cy0, cx1, cy1);
        if (!isRectValid(cx0, cy0, cx1, cy1)) continue;
        x0 = std::min(x0, cx0);
        y0 = std::min(y0, cy0);
        x1 = std::max(x1, cx1);
        y1 = std::max(y1, cy1);
    }
}

}  // namespace qn
