/*
 * Connects the platform's entry points to the engine: loading hands over the Java virtual machine,
 * and each new surface either launches the application or rebuilds the renderer. The director's
 * view decides which: without one, rendererInit launches. The single delegate lives in a
 * function-local static that rendererInit fills, getApplication lends out and shutdown empties.
 */
#include "app/ApplicationEntry.h"

#include "app/GameApplication.h"
#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/NotificationCenter.h"
#include "engine/platform/GLView.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/Renderer.h"

namespace {

std::unique_ptr<GameApplication>& applicationSlot() {
    static std::unique_ptr<GameApplication> application;
    return application;
}

}  // namespace

int ApplicationEntry::onLoad(JavaVM* vm) {
    engine::JniHelper::setJavaVM(vm);
    return kJniVersion;
}

JavaVM* ApplicationEntry::getJavaVm() { return engine::JniHelper::getJavaVM(); }

void ApplicationEntry::rendererInit(int width, int height) {
    engine::Director& director = engine::Director::getInstance();
    if (!director.getOpenGLView()) {
        auto view = engine::GLView::create();
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        director.setOpenGLView(view);
        auto& application = applicationSlot();
        if (!application) application = std::make_unique<GameApplication>();
        application->run();
        return;
    }
    engine::Renderer& renderer = director.getRenderer();
    // A new GL context has none of the old one's bindings, so cached state is dropped before
    // shaders and textures are rebuilt.
    renderer.invalidateStateCache();
    renderer.reloadDefaultShaders();
    renderer.initDrawingPrimitives();
    renderer.reloadAllTextures();
    engine::NotificationCenter::getInstance().postNotification(kForegroundEvent);
    renderer.setGLDefaultValues();
}

// The name the platform's loader calls.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    return ApplicationEntry::onLoad(vm);
}

GameApplication* ApplicationEntry::getApplication() { return applicationSlot().get(); }

void ApplicationEntry::shutdown() {
    // The delegate goes first because its callbacks use MyGame::getSingleton, which would make a
    // new game after the old one ended.
    applicationSlot().reset();
    MyGame::destroySingleton();
}
