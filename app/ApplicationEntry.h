#pragma once

#include <jni.h>

#include <memory>

class GameApplication;

// The library load entry under its platform name; calls onLoad.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

// The entry points the platform calls: the library load and the renderer
// initialisation, each time the rendering surface is created. A host that
// stands in for the platform calls them in the same order.
class ApplicationEntry {
public:
    // The JNI version the library asks for (1.4).
    static constexpr int kJniVersion = 0x00010004;
    static constexpr const char* kForegroundEvent = "event_come_to_foreground";

    // The library is loaded: hands the Java virtual machine to the engine's
    // Java bridge (null where there is none).
    static int onLoad(JavaVM* javaVm);
    static JavaVM* getJavaVm();

    // The rendering surface exists. The first time the director has no view:
    // the view gets the frame size, the application delegate is made and
    // the application launches (onInit). Later times the GL context was
    // recreated: the renderer's state is rebuilt and "event_come_to_
    // foreground" is posted.
    static void rendererInit(int width, int height);

    // The live application delegate, or null before the first surface.
    static GameApplication* getApplication();
    // The orderly end of the program: the delegate, then MyGame.
    static void shutdown();
};
