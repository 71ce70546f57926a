/*
 * Drives the stage each frame: update runs the game frame, then sweeps two lists of timed removals
 * that hold node URLs and start ticks. Back and menu keys and widget touches leave as script
 * requests, a touch by way of a map from widget to binding. Form requests are asynchronous:
 * sendHttpRequest builds the field text and cookie header and returns an outcome object, which the
 * response callback settles later. Listeners and callbacks hold the layer weakly, so it must
 * already be owned by a shared_ptr, as create arranges.
 */
#include "stage/GameLayer.h"

#include <cctype>
#include <set>

#include "container/QNArr.h"
#include "container/QNGlobal.h"
#include "container/QNHandleArr.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Scene.h"
#include "engine/ui/EditBox.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNBuf.h"
#include "runtime/QNFormat.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "stage/StageState.h"
#include "stage/handleNodeUrl.h"

namespace {

constexpr unsigned kTagLimit = 10000000;

// Form fields travel percent-encoded: raw, a "&" or "=" in a value would
// split or inject fields and a space would break the request line. Every
// byte but the unreserved ones becomes %XX, GBK bytes included.
std::string percentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that a byte above 127 stays a value isalnum accepts and c >> 4 stays within
    // 0..15 as an index. For example "&" is 0x26 and becomes "%26".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The named elements in key order, numeric indexes left out.
std::string formText(const qn::container::QNArr& fields) {
    std::string text;
    for (const auto& [key, value] : fields.getNamedItems()) {
        if (!text.empty()) text += '&';
        text += percentEncoded(key) + '=' + percentEncoded(qn::container::element::textOf(value));
    }
    return text;
}

// Seconds: a dead server fails the request after this, not after an hour.
constexpr int kConnectTimeout = 4;

// Counts up from 1, so gaps are reused: {1, 2, 4} gives 3. Zero and negative tags in the set never
// collide. 0 is not a usable tag but the sign that the range is full.
unsigned smallestFree(const std::set<int>& taken) {
    for (unsigned t = 1; t < kTagLimit; ++t)
        if (!taken.count(static_cast<int>(t))) return t;
    return 0;
}

// On a widget a part's "#tag" segment looks among the attached nodes, so
// its tag must be free there as well as among the children, or the part's
// URL would name another node.
unsigned freePartTag(const engine::Node& parent) {
    // The pointer form of dynamic_cast yields null for a node that is no widget; such a parent has
    // only its children to check.
    auto* widget = dynamic_cast<const engine::Widget*>(&parent);
    if (!widget) return GameLayer::getFreeTag(parent);
    std::set<int> taken;
    for (const engine::NodePtr& child : parent.getChildren()) taken.insert(child->getTag());
    for (const engine::NodePtr& attached : widget->getNodes()) taken.insert(attached->getTag());
    return smallestFree(taken);
}

}  // namespace

std::shared_ptr<GameLayer> GameLayer::create() {
    // make_shared cannot reach the protected constructor, hence the plain new. The shared_ptr must
    // exist before touches are bound or requests sent, since both call shared_from_this.
    std::shared_ptr<GameLayer> layer(new GameLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

bool GameLayer::init() {
    setKeypadEnabled(true);
    scheduleUpdate();
    return true;
}

GameLayer::~GameLayer() = default;

std::shared_ptr<GameLayer> GameLayer::find() {
    std::shared_ptr<engine::Scene> stage = StageState::get().getStageScene();
    if (!stage) return nullptr;
    return engine::nodeAs<GameLayer>(stage->getChildByTag(kTag));
}

unsigned GameLayer::getFreeTag(const engine::Node& node) {
    std::set<int> taken;
    for (const engine::NodePtr& child : node.getChildren()) taken.insert(child->getTag());
    return smallestFree(taken);
}

void GameLayer::aniLoad(const std::string& configFile) {
    engine::ArmatureDataManager::getInstance().addArmatureFile(configFile);
    // Keyed by the configuration file, the name removeArmatureFile is given later; a file loaded
    // twice while recording is still removed once.
    if (autoUnloadActive) autoUnloadFiles[configFile] = 0;
}

void GameLayer::aniLoad(const std::string& imageFile, const std::string& plistFile, const std::string& configFile) {
    engine::ArmatureDataManager::getInstance().addArmatureFile(imageFile, plistFile, configFile);
    if (autoUnloadActive) autoUnloadFiles[configFile] = 0;
}

void GameLayer::aniAutoUnloadBegin() { autoUnloadActive = true; }

// Removes what was loaded since recording began. A file loaded only before aniAutoUnloadBegin is
// not in the map and stays. The map is emptied, so the next recording starts from nothing.
void GameLayer::aniAutoUnloadEnd() {
    auto& store = engine::ArmatureDataManager::getInstance();
    for (const auto& file : autoUnloadFiles) store.removeArmatureFile(file.first);
    autoUnloadFiles.clear();
    autoUnloadActive = false;
}

// "a/b" with tag 5 gives "a/b/#5", "a/b/" gives the same, and an empty parent gives "/#5".
std::string GameLayer::aniPartUrl(const std::string& parentUrl, unsigned tag) {
    std::string url = parentUrl;
    if (url.empty() || url.back() != '/') url += '/';
    return url + qn::formatArea(64, "#%ld", static_cast<long>(tag));
}

bool GameLayer::addAniPart(float x, float y, const std::string& parentUrl, const std::string& aniName, double dtMs,
                           bool loop, float sx, float sy, std::string& errorText) {
    // Resolved before anything is created, so a bad URL returns with errorText filled and no part
    // or removal entry left behind.
    engine::NodePtr parent = handleNodeUrl(shared_from_this(), parentUrl, 0, errorText);
    if (!parent) return false;
    // Chosen while the part is still unattached. The same tag then goes into the part and into the
    // removal URL; if the two differed, the sweep would not find the part.
    const unsigned tag = freePartTag(*parent);
    auto part = engine::Armature::create(aniName);
    part->setTag(static_cast<int>(tag));
    part->setPosition(x, y);
    part->playWithIndex(0, loop);
    part->setScale(sx, sy);
    attachNode(*parent, part);
    addAniPartRemoval(aniPartUrl(parentUrl, tag), dtMs);
    return true;
}

void GameLayer::addParticleNode(const std::string& nodeUrl, double dtMs) {
    auto info = std::make_shared<QNParticleNodeInfo>();
    info->nodeUrl = nodeUrl;
    info->startTick = qn::QNGlobal::getSingleton().tick();
    info->dt = dtMs;
    particleNodeRemovals.push_back(std::move(info));
}

// The clock starts at this call, not when the URL first resolves. Nothing is checked here: the URL
// is looked up only once the entry is due.
void GameLayer::addAniPartRemoval(const std::string& nodeUrl, double dtMs) {
    auto info = std::make_shared<QNAniPartInfo>();
    info->nodeUrl = nodeUrl;
    info->startTick = qn::QNGlobal::getSingleton().tick();
    info->dt = dtMs;
    aniPartRemovals.push_back(std::move(info));
}

// For the sweeps, where a URL that no longer resolves is an ordinary case: the error text is
// dropped and callers test the result for null.
engine::NodePtr GameLayer::lookUp(const std::string& nodeUrl) {
    std::string ignored;
    return handleNodeUrl(shared_from_this(), nodeUrl, 0, ignored);
}

void GameLayer::checkDelParticleNode() {
    const double now = qn::QNGlobal::getSingleton().tick();
    for (auto it = particleNodeRemovals.begin(); it != particleNodeRemovals.end();) {
        // A copy of the shared_ptr, not a reference: the list entry is erased below before its URL
        // is read.
        std::shared_ptr<QNParticleNodeInfo> info = *it;
        // Due at exactly dt: with startTick 1000 and dt 500 the entry stays at 1499 and goes at
        // 1500. A dt of zero or less is due at the first sweep.
        if (now - info->startTick < info->dt) {
            ++it;
            continue;
        }
        it = particleNodeRemovals.erase(it);
        engine::NodePtr node = lookUp(info->nodeUrl);
        if (node && node->getParent()) detachNode(*node);
    }
}

void GameLayer::checkDelAniParticle() {
    const double now = qn::QNGlobal::getSingleton().tick();
    for (auto it = aniPartRemovals.begin(); it != aniPartRemovals.end();) {
        std::shared_ptr<QNAniPartInfo> info = *it;
        // The marker has to be tested apart from the time: as a plain number, -1 would count as
        // already elapsed and the part would go at once. Any other negative dt does just that.
        const bool untilComplete = info->dt == QNAniPartInfo::kUntilComplete;
        if (!untilComplete && now - info->startTick < info->dt) {
            ++it;
            continue;
        }
        auto armature = engine::nodeAs<engine::Armature>(lookUp(info->nodeUrl));
        // Both cases keep the entry for another try next frame: the URL names no armature at the
        // moment, or the part is still playing and is to go by completion.
        if (!armature || (untilComplete && !armature->isComplete())) {
            ++it;
            continue;
        }
        it = aniPartRemovals.erase(it);
        // An armature without a parent is already off the tree; its entry is dropped all the same.
        if (armature->getParent()) detachNode(*armature);
    }
}

void GameLayer::addTouchCtrlEvent(const std::string& nodeUrl, const engine::WidgetPtr& widget,
                                  const std::string& scriptUrl, const std::string& userMsg) {
    if (!widget) return;
    // The widget keeps the listener, so a strong pointer in it would keep the layer alive as long
    // as the widget. Held weakly, a touch after the layer has gone does nothing.
    std::weak_ptr<GameLayer> self = std::static_pointer_cast<GameLayer>(shared_from_this());
    widget->addTouchEventListener([self](engine::Widget& sender, engine::TouchEventType type) {
        if (auto layer = self.lock()) layer->onTouchCtrl(sender, type);
    });
    // Gone widgets are cleared out at each new binding, which keeps the map from growing as
    // widgets come and go. Expired keys can still be compared, because owner_less orders by
    // control block and not by address.
    for (auto it = touchCtrlEvents.begin(); it != touchCtrlEvents.end();)
        it = it->first.expired() ? touchCtrlEvents.erase(it) : std::next(it);
    touchCtrlEvents[widget] = TouchCtrlEventInfo{nodeUrl, scriptUrl, userMsg};
}

void GameLayer::onTouchCtrl(engine::Widget& widget, engine::TouchEventType type) {
    // The map is keyed by ownership, so the lookup needs a shared_ptr from the widget itself; a
    // raw address would not do as a key.
    auto self = engine::nodeAs<engine::Widget>(widget.shared_from_this());
    auto it = touchCtrlEvents.find(self);
    if (it == touchCtrlEvents.end()) return;
    const TouchCtrlEventInfo& info = it->second;
    // The script reads the fields in this order: event type, widget tag, node URL, widget name,
    // user message. Changing the order or a width breaks the scripts that unpack it. The position
    // goes back to 0 because writing leaves it at the end.
    qn::container::QNBuf event;
    event.writeUint32(static_cast<uint32_t>(type));
    event.writeUint32(static_cast<uint32_t>(widget.getTag()));
    event.writePackString(info.nodeUrl);
    event.writePackString(widget.getName());
    event.writePackString(info.userMsg);
    event.setPos(0);
    if (qn::QNGameFrame* frame = StageState::get().getGameFrame()) frame->requestScript(info.scriptUrl, &event, false);
}

void GameLayer::update(float dt) {
    // A script may take this layer off the stage during the frame.
    auto keep = shared_from_this();
    // The frame comes before the sweeps, so a removal with dt 0 that is added during it is already
    // due in the same update.
    if (qn::QNGameFrame* frame = StageState::get().getGameFrame()) frame->update(dt);
    checkDelParticleNode();
    checkDelAniParticle();
}

// Without a configured script or a game frame the key press is ignored.
void GameLayer::onKeyBack() {
    StageState& stage = StageState::get();
    if (!stage.getBackKeyScript().empty() && stage.getGameFrame())
        stage.getGameFrame()->requestScript(stage.getBackKeyScript(), nullptr, false);
}

void GameLayer::onKeyMenu() {
    StageState& stage = StageState::get();
    if (!stage.getMenuKeyScript().empty() && stage.getGameFrame())
        stage.getGameFrame()->requestScript(stage.getMenuKeyScript(), nullptr, false);
}

// This and the three edit box callbacks after it write a log line and change no state.
void GameLayer::editBoxEditingDidBegin(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p DidBegin !", static_cast<void*>(&box)));
}

void GameLayer::editBoxEditingDidEnd(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p DidEnd !", static_cast<void*>(&box)));
}

void GameLayer::editBoxTextChanged(engine::EditBox& box, const std::string& text) {
    engine::Log::write(qn::formatArea(1024, "editBox %p TextChanged, text: %s ", static_cast<void*>(&box), text.c_str()));
}

void GameLayer::editBoxReturn(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p was returned !", static_cast<void*>(&box)));
}

// With a plain URL, host:8080 followed by /a/b gives the key "host:8080"; the secure form of that
// URL gives the same with its scheme in front. The port is part of the key, so two ports of one
// host keep separate cookies.
std::string GameLayer::cookieKey(const std::string& url) {
    static const std::string kPlain = "http://";
    static const std::string kSecure = "https://";
    std::size_t at = url.find(kPlain);
    std::size_t host = at == std::string::npos ? std::string::npos : at + kPlain.size();
    std::string prefix;
    if (host == std::string::npos) {
        // Every https host would share the empty key, and so each other's
        // session cookies: an https key is its own host, kept apart from
        // plain http so a secure cookie never travels in the clear.
        at = url.find(kSecure);
        if (at == std::string::npos) return std::string();
        host = at + kSecure.size();
        prefix = kSecure;
    }
    std::size_t slash = url.find('/', host);
    if (slash == std::string::npos) return url;
    return prefix + url.substr(host, slash - host);
}

std::string GameLayer::getCookie(const std::string& key) const {
    auto it = cookies.find(key);
    return it == cookies.end() ? std::string() : it->second;
}

namespace {

// The body is moved out, so the response no longer holds it afterwards. A failed answer changes
// only the state and leaves the outcome's body as it was.
void settle(HttpFormOutcome& outcome, engine::HttpResponse& response) {
    if (response.succeed) outcome.body = std::move(response.body);
    outcome.state = response.succeed ? GameLayer::kHttpSucceeded : GameLayer::kHttpFailed;
}

}  // namespace

std::shared_ptr<HttpFormOutcome> GameLayer::sendHttpRequest(qn::QNScript* script, qn::QNOrder* order) {
    // Replaced before any check, so a refused call also discards the previous state. An earlier
    // request still under way keeps its own outcome, as long as its caller holds the returned
    // pointer.
    lastRequest = std::make_shared<HttpFormOutcome>();
    const std::string url = order->getParam(1)->toString();
    auto* arrays = qn::findLibrary<qn::QNHandleArr>(*script, "QNHandleArr");
    qn::container::QNArr* fields = arrays ? arrays->findArr(order->getParam(2)->toHandle()) : nullptr;
    if (!fields) return nullptr;
    std::string method = order->getParam(3)->toString();
    // Makes "GET" and "Post" match below. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which GBK bytes can be where char is signed.
    for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (method != "get" && method != "post") return nullptr;

    const std::string params = formText(*fields);
    const std::string key = cookieKey(url);
    std::vector<std::string> headers{"Connection: Keep-Alive"};
    // No key, no cookie: one stored for the empty key would go to every host.
    auto cookie = key.empty() ? cookies.end() : cookies.find(key);
    // The stored line already starts with "Cookie", so it serves as a whole request header without
    // change.
    if (cookie != cookies.end()) headers.push_back(cookie->second);

    auto request = std::make_shared<engine::HttpRequest>();
    request->setHeaders(std::move(headers));
    if (method == "get") {
        request->setRequestType(engine::HttpRequest::Type::Get);
        // Without fields no "?" is added, and in the same way a post gets no request data.
        request->setUrl(params.empty() ? url : url + "?" + params);
    } else {
        request->setRequestType(engine::HttpRequest::Type::Post);
        request->setUrl(url);
        if (!params.empty()) request->setRequestData(params);
    }
    // The cookie is stored under the key of the URL as the script gave it.
    request->setTag(key);
    // The answer settles its own request's outcome, even once the stage has
    // gone or another request has been sent; the cookie goes to this layer
    // while it lives.
    std::weak_ptr<GameLayer> self = std::static_pointer_cast<GameLayer>(shared_from_this());
    // Weak, so the outcome lives only through lastRequest and the caller's copy. When both have
    // let go of it, the answer can still store its cookie but settles nothing.
    std::weak_ptr<HttpFormOutcome> waiting = lastRequest;
    request->setResponseCallback([self, waiting](engine::HttpResponse& response) {
        std::shared_ptr<HttpFormOutcome> outcome = waiting.lock();
        if (auto layer = self.lock())
            layer->onHttpRequestCompleted(response, outcome);
        else if (outcome)
            settle(*outcome, response);
    });
    engine::HttpClient& client = engine::HttpClient::getInstance();
    // Set on the shared client before each send, so the limit is in place for this request
    // whatever was set earlier.
    client.setTimeoutForConnect(kConnectTimeout);
    client.send(std::move(request));
    return lastRequest;
}

std::string GameLayer::cookieLineOf(const std::string& headers) {
    // The line ends before its carriage return, which on the wire would make
    // a malformed header.
    std::size_t at = headers.find("Cookie");
    if (at == std::string::npos) return std::string();
    std::size_t end = headers.find("\r\n", at);
    // The length is counted from "Cookie" to before the line end, and exactly kMaxCookieLine is
    // still kept. A longer line is refused whole, since a cut one would carry a damaged value.
    if (end == std::string::npos || end - at > kMaxCookieLine) return std::string();
    return headers.substr(at, end - at);
}

void GameLayer::onHttpRequestCompleted(engine::HttpResponse& response,
                                       const std::shared_ptr<HttpFormOutcome>& outcome) {
    // The tag is the cookie key set when the request was sent; an empty one means the URL had no
    // key, and nothing is stored.
    if (response.succeed && response.request && !response.request->getTag().empty()) {
        std::string line = cookieLineOf(response.headers);
        // Replaces the host's earlier line as a whole, without merging. An answer with no usable
        // line leaves the earlier one in force.
        if (!line.empty()) cookies[response.request->getTag()] = std::move(line);
    }
    if (outcome) settle(*outcome, response);
}
