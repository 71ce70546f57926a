// The scene dump of a UI layer holding many named widgets (each with its
// URL, as qnrun --dump writes it): the time of one dump at 10,000 and
// 40,000 widgets. Linear is the target: four times the widgets, about four
// times the time (40,000 once took 7.7 s when each URL searched the layer).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/SceneDump.h"
#include "engine/scene/Layer.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/NodeUrlNamer.h"

namespace {

void BM_DumpNamedWidgets(benchmark::State& state) {
    engine::NodePtr root = engine::Layer::create();
    auto layer = engine::UILayer::create();
    layer->setTag(1);
    root->addChild(layer);
    for (int i = 0; i < state.range(0); ++i) {
        auto w = engine::Widget::create();
        w->setTag(i);
        w->setName("w" + std::to_string(i));
        layer->addWidget(w);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        NodeUrlNamer namer(root);
        const engine::SceneDump::NodeNamer urlOf = [&namer](const engine::Node& node, std::string& url) {
            return namer(node, url);
        };
        bytes = engine::SceneDump::toJson(*root, {}, urlOf).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_DumpNamedWidgets)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
