// Builds a stage from the first bytes: a random tree of node kinds under the
// game layer, touch layers at random places, processes whose touch-node lists
// take random nodes of the tree. Then the rest drives fingers through the
// touch dispatcher, interleaved with removing nodes, moving them, ending
// processes, locking the touch layers and running frames. Nothing may crash,
// and every message a process receives must have one of the two layouts.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzBytes.h"
#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNClock.h"
#include "runtime/QNStdout.h"
#include "runtime/QNXmlMgr.h"
#include "stage/GameLayer.h"
#include "stage/GameTouchLayer.h"
#include "stage/HandleNodeFunc.h"
#include "stage/handleNodeUrl.h"

namespace {

// Mid code: the stage with unlocked touch layers; a process that spins.
const char kStage[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<s>\n<v n=\"r\"/>\n<v n=\"zero\" t=\"n\">0</v>\n"
    "<o n=\"createStage\"><o>r</o></o>\n<o n=\"lockTouchLayer\"><o>r</o><i>zero</i></o>\n</s>\n";
const char kSpin[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<s>\n<v n=\"r\"/>\n<v n=\"spin\" t=\"n\">0</v>\n"
    "<o n=\"goto\"><o>r</o><i>spin</i></o>\n</s>\n";

// A temporary folder holding the two scripts, removed at exit. A plain
// array, so that it outlives every exit handler.
char scriptFolder[] = "/tmp/qn-fuzz-touch-XXXXXX";

// rmdir removes only an empty folder, so both scripts have to go first; a script added to
// scriptDir must be removed here too.
void removeScripts() {
    const std::string dir = scriptFolder;
    std::remove((dir + "/stage.qns.xml").c_str());
    std::remove((dir + "/spin.qns.xml").c_str());
    rmdir(scriptFolder);
}

std::string scriptDir() {
    // mkdtemp replaces the XXXXXX in scriptFolder in place, which is how removeScripts later knows
    // the name. A second call would find no pattern left, so this runs once, from the static
    // initialiser below.
    if (!mkdtemp(scriptFolder)) std::abort();
    const std::string dir = scriptFolder;
    std::ofstream(dir + "/stage.qns.xml") << kStage;
    std::ofstream(dir + "/spin.qns.xml") << kSpin;
    std::atexit(removeScripts);
    return dir;
}

engine::NodePtr makeNode(uint8_t kind) {
    switch (kind % 7) {
    case 0: return engine::Node::create();
    case 1: return engine::Layer::create();
    case 2: return engine::UILayer::create();
    case 3: return engine::Widget::create();
    case 4: return engine::Button::create();
    // The remainder picks the kind and the top bit the name: byte 5 gives an armature with an
    // empty name, byte 131 (131 % 7 = 5, top bit set) one named hero.
    case 5: return engine::Armature::create(kind & 0x80 ? "hero" : "");
    default: return engine::Sprite::create();
    }
}

float coordinate(FuzzBytes& in) { return static_cast<float>(static_cast<int8_t>(in.next())) * 4; }

// Every queued message must be a whole touch-node message from the engine.
void checkQueue(qn::QNProcess& process) {
    qn::container::QNBuf message;
    // Starts at a value the check below refuses, so a recv that left it unset would be noticed.
    uint32_t sender = 1;
    while (process.recv(message, sender)) {
        if (sender != 0) std::abort();
        message.setPos(0);
        // Neither start value passes the checks below, so a failed read that leaves them unchanged
        // aborts too.
        double kind = 0, phase = -1;
        message.readDouble(kind);
        message.readDouble(phase);
        if (phase != 0 && phase != 1 && phase != 2) std::abort();
        // The total for kind 2. Kind 1 has a part of varying length, so its total follows from the
        // count just read: n = 10 gives 8 + 8 + 4 + 10 + 16 = 46.
        uint32_t expected = 40;
        if (kind == 1) {
            uint32_t n = 0;
            message.readUint32(n);
            expected = 8 + 8 + 4 + n + 16;
        } else if (kind != 2) {
            std::abort();
        }
        if (message.size() != expected) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](std::string_view) {});
        qn::setStdoutFilter([](std::string_view) { return std::string(); });
        qn::QNClock::useVirtual(true);
        engine::FileUtils::getInstance().setSearchPaths({scriptDir()});
        return true;
    }();
    (void)quiet;
    FuzzBytes in(data, size);
    MyGame::destroySingleton();
    engine::Director::getInstance().reset();
    MyGame& game = MyGame::getSingleton();
    game.callScript("stage.qns", nullptr);
    std::shared_ptr<GameLayer> root = GameLayer::find();
    if (!root) std::abort();

    std::vector<engine::NodePtr> nodes{root};
    const int count = in.next() % 24;
    for (int i = 0; i < count; ++i) {
        const uint8_t kind = in.next();
        engine::NodePtr parent = nodes[in.next() % nodes.size()];
        engine::NodePtr node = in.next() % 5 == 0 ? GameTouchLayer::create() : makeNode(kind);
        node->setTag(in.next() % 8);
        node->setPosition(coordinate(in), coordinate(in));
        node->setContentSize(engine::Size(in.next(), in.next()));
        node->setScale(static_cast<float>(in.next() % 5) - 1);
        if (auto layer = engine::nodeAs<engine::UILayer>(parent); layer && engine::nodeAs<engine::Widget>(node))
            layer->addWidget(engine::nodeAs<engine::Widget>(node));
        else
            attachNode(*parent, node);
        nodes.push_back(node);
    }

    std::vector<uint32_t> processes;
    const int processCount = 1 + in.next() % 3;
    for (int i = 0; i < processCount; ++i) {
        qn::QNProcess* p = game.createProcess("spin.qns", nullptr);
        auto* library = dynamic_cast<HandleNodeFunc*>(p->getScript().getHandler("HandleNodeFunc"));
        if (!library) std::abort();
        for (int k = in.next() % 6; k > 0; --k) library->addTouchNode(nodes[in.next() % nodes.size()]);
        processes.push_back(p->getId());
    }

    auto& touches = engine::Director::getInstance().getTouchDispatcher();
    for (int step = 0; !in.empty() && step < 128; ++step) {
        const uint8_t op = in.next();
        const int finger = op >> 6;
        const engine::Vec2 at(coordinate(in), coordinate(in));
        switch (op % 10) {
        case 0: case 1: touches.touchBegan(finger, at); break;
        case 2: case 3: touches.touchMoved(finger, at); break;
        case 4: touches.touchEnded(finger, at); break;
        case 5: touches.touchCancelled(finger, at); break;
        case 6: {
            // Take a node off the tree (never the game layer) and forget it.
            const std::size_t pick = 1 + in.next() % nodes.size();
            if (pick < nodes.size()) {
                if (nodes[pick]->getParent()) detachNode(*nodes[pick]);
                nodes.erase(nodes.begin() + static_cast<long>(pick));
            }
            break;
        }
        case 7: nodes[in.next() % nodes.size()]->setPosition(at); break;
        case 8:
            if (qn::QNProcess* p = game.findProcess(processes[in.next() % processes.size()])) game.destroyProcess(p);
            break;
        default:
            game.setTouchLayerLocked(in.next() & 1);
            qn::QNClock::advance(1000.0 / 60);
            engine::Director::getInstance().mainLoop(1.0f / 60);
            break;
        }
        for (uint32_t id : processes)
            if (qn::QNProcess* p = game.findProcess(id)) checkQueue(*p);
    }
    MyGame::destroySingleton();
    engine::Director::getInstance().reset();
    qn::QNXmlMgr::getSingleton().clear();
    return 0;
}
