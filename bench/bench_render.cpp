// One frame of the renderer: a 960x640 scene of 1,000 sprites (four image
// sizes from 16 to 64 pixels, scaled 0.75 to 1.25, each turned and faded its
// own way: together they cover the frame about three times) and 100 TTF
// labels, drawn into a 960x640 canvas on one core. The figure is the time of
// one SceneRenderer::render; "of_60Hz_frame" is that time as a share of
// 1/60 s (target: under 1, that is under 16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>
#include <cairo.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Canvas.h"
#include "engine/render/ImageCache.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kSprites = 1000;
constexpr int kLabels = 100;
constexpr int kSizes[] = {16, 32, 48, 64};

// Images with a soft round shape, so that alpha blending is real work.
std::string writeImages() {
    namespace fs = boost::filesystem;
    fs::path dir = fs::temp_directory_path() / fs::unique_path("qn-bench-render-%%%%%%");
    fs::create_directories(dir);
    for (int size : kSizes) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 0.2 + size / 200.0, 0.5, 0.9 - size / 200.0, 1);
        cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0, 6.2832);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir / ("s" + std::to_string(size) + ".png")).c_str());
        cairo_surface_destroy(s);
    }
    return dir.string();
}

engine::NodePtr buildScene(int sprites, int labels) {
    engine::NodePtr root = engine::Node::create();
    root->setContentSize(engine::Size(kWidth, kHeight));
    unsigned seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < sprites; ++i) {
        auto s = engine::Sprite::create("s" + std::to_string(kSizes[i % 4]) + ".png");
        s->setPosition(static_cast<float>(next(kWidth)), static_cast<float>(next(kHeight)));
        s->setRotation(static_cast<float>(next(360)));
        s->setOpacity(static_cast<uint8_t>(96 + next(160)));
        s->setScale(0.75f + next(50) / 100.0f);
        root->addChild(s, next(4));
    }
    for (int i = 0; i < labels; ++i) {
        auto label = engine::TextLabel::create("Label " + std::to_string(i) + " 你好", "", 14 + next(12));
        label->setPosition(static_cast<float>(next(kWidth)), static_cast<float>(next(kHeight)));
        root->addChild(label, 5);
    }
    return root;
}

void BM_RenderSpritesAndLabels(benchmark::State& state) {
    engine::Log::setSink([](std::string_view) {});
    const std::string dir = writeImages();
    engine::FileUtils::getInstance().setSearchPaths({dir});
    engine::NodePtr scene = buildScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    engine::Canvas canvas(kWidth, kHeight);
    const engine::SceneRenderer renderer;
    renderer.render(*scene, nullptr, canvas);  // images decoded, texts laid out
    for (auto _ : state) {
        renderer.render(*scene, nullptr, canvas);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["of_60Hz_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine::ImageCache::getInstance().reloadAll();
    boost::filesystem::remove_all(dir);
}

}  // namespace

// The scene of the target, then its sprites and its labels alone.
BENCHMARK(BM_RenderSpritesAndLabels)
    ->Args({kSprites, kLabels})
    ->Args({kSprites, 0})
    ->Args({0, kLabels})
    ->ArgNames({"sprites", "labels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
