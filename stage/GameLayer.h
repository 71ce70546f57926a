#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/network/HttpResponse.h"
#include "engine/scene/Layer.h"
#include "engine/ui/EditBoxDelegate.h"
#include "engine/ui/Widget.h"
#include "stage/HttpFormOutcome.h"
#include "stage/QNAniPartInfo.h"
#include "stage/QNParticleNodeInfo.h"
#include "stage/TouchCtrlEventInfo.h"

namespace qn {
class QNOrder;
class QNScript;
}  // namespace qn

// The root of every node scripts create (node URLs start here). Its per-frame
// update drives the game frame's update and then sweeps the timed removals; the back
// and menu keys become request scripts; bound widgets' touch events become
// request scripts too.
class GameLayer : public engine::Layer, public engine::EditBoxDelegate {
public:
    static constexpr int kTag = 99;
    // httpState: the last form request.
    static constexpr uint32_t kHttpPending = 0;
    static constexpr uint32_t kHttpSucceeded = 1;
    static constexpr uint32_t kHttpFailed = 2;
    // A Set-Cookie line longer than this is not stored: it would go back
    // with every later request to its host.
    static constexpr std::size_t kMaxCookieLine = 4096;

    // Null when the layer cannot be initialised.
    static std::shared_ptr<GameLayer> create();
    ~GameLayer() override;
    const char* kind() const override { return "GameLayer"; }

    // The game layer of the stage: the child tagged 99 of stageScene;
    // null before createStage.
    static std::shared_ptr<GameLayer> find();

    // The smallest tag 1 <= t < 10,000,000 no child of the node carries; 0
    // when every one is taken.
    static unsigned getFreeTag(const engine::Node& node);

    // Armature files; recorded for aniAutoUnloadEnd while recording is on.
    void aniLoad(const std::string& configFile);
    void aniLoad(const std::string& imageFile, const std::string& plistFile, const std::string& configFile);
    void aniAutoUnloadBegin();
    void aniAutoUnloadEnd();
    bool isAutoUnloadActive() const { return autoUnloadActive; }
    const std::map<std::string, unsigned>& getAutoUnloadFiles() const { return autoUnloadFiles; }

    // An animation part: an armature of aniName under the node at parentUrl
    // (attach rule), at (x, y) and scaled, playing its first movement, with
    // a free tag; it goes after dtMs, or with dtMs exactly -1 once it has
    // completed. False with the resolver's text when parentUrl does not
    // resolve.
    bool addAniPart(float x, float y, const std::string& parentUrl, const std::string& aniName, double dtMs,
                    bool loop, float sx, float sy, std::string& errorText);
    // The part's URL: the parent's as written, "/" unless it ends in one,
    // then "#tag".
    static std::string aniPartUrl(const std::string& parentUrl, unsigned tag);

    // Timed removals, matched by URL when due (see the sweeps).
    void addParticleNode(const std::string& nodeUrl, double dtMs);
    void addAniPartRemoval(const std::string& nodeUrl, double dtMs);
    // The per-frame sweeps. Entries are matched by URL when due, not by
    // identity: a node that has taken a removed node's URL goes in its place.
    // A due particle entry is dropped whether or not its node is found; an
    // animation part entry waits until its URL names an armature.
    void checkDelParticleNode();
    void checkDelAniParticle();
    std::size_t particleRemovalCount() const { return particleNodeRemovals.size(); }
    std::size_t aniPartRemovalCount() const { return aniPartRemovals.size(); }
    const std::list<std::shared_ptr<QNAniPartInfo>>& getAniPartRemovals() const { return aniPartRemovals; }
    std::size_t touchCtrlEventCount() const { return touchCtrlEvents.size(); }

    // Widget bindings of ctrlBind: makes this layer the widget's touch
    // listener and stores the entry, replacing an earlier one.
    void addTouchCtrlEvent(const std::string& nodeUrl, const engine::WidgetPtr& widget, const std::string& scriptUrl,
                           const std::string& userMsg);
    void onTouchCtrl(engine::Widget& widget, engine::TouchEventType type);

    // The form request of submitForm's order: URL, field array, method and
    // data variable. Resets the one request state of the game; null (and
    // nothing sent) for an invalid field array or a method other than get
    // or post. Otherwise the request's own outcome, settled when its answer
    // comes whoever else has sent since: the waiting order reads that.
    std::shared_ptr<HttpFormOutcome> sendHttpRequest(qn::QNScript* script, qn::QNOrder* order);
    // The HTTP client's answer, on the game thread: settles the request's
    // outcome (when its waiter still holds it) and stores the cookie.
    void onHttpRequestCompleted(engine::HttpResponse& response, const std::shared_ptr<HttpFormOutcome>& outcome);
    // The last request sent: the game's one request state.
    uint32_t getHttpState() const { return lastRequest->state; }
    const std::string& getHttpResponse() const { return lastRequest->body; }
    // The stored Cookie line of a cookie key ("" when none).
    std::string getCookie(const std::string& key) const;
    // The Cookie line to store from an answer's header bytes: from the first
    // "Cookie" (which also matches inside "Set-Cookie") up to the carriage
    // return of its line; "" when there is none, it does not end, or it is
    // longer than kMaxCookieLine.
    static std::string cookieLineOf(const std::string& headers);
    // Host with port after "http://" up to the next "/", the whole URL when
    // no "/" follows; the same after "https://", prefixed with it; "" (no
    // cookies) for any other URL.
    static std::string cookieKey(const std::string& url);

    void update(float dt) override;
    void onKeyBack() override;
    void onKeyMenu() override;

    void editBoxEditingDidBegin(engine::EditBox& box) override;
    void editBoxEditingDidEnd(engine::EditBox& box) override;
    void editBoxTextChanged(engine::EditBox& box, const std::string& text) override;
    void editBoxReturn(engine::EditBox& box) override;

protected:
    GameLayer() = default;
    bool init();

private:
    // A node URL resolved from this layer, creating nothing.
    engine::NodePtr lookUp(const std::string& nodeUrl);

    std::shared_ptr<HttpFormOutcome> lastRequest = std::make_shared<HttpFormOutcome>();
    // Cookie key -> one Cookie header line, for the life of the layer.
    std::map<std::string, std::string> cookies;

    bool autoUnloadActive = false;
    std::map<std::string, unsigned> autoUnloadFiles;
    std::list<std::shared_ptr<QNParticleNodeInfo>> particleNodeRemovals;
    std::list<std::shared_ptr<QNAniPartInfo>> aniPartRemovals;
    // By widget identity, held weakly: a widget made where a gone one was
    // is a different key, and entries of gone widgets are dropped.
    std::map<std::weak_ptr<engine::Widget>, TouchCtrlEventInfo, std::owner_less<std::weak_ptr<engine::Widget>>>
        touchCtrlEvents;
};
