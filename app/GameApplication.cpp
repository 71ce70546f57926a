/*
 * Passes launch, background and foreground events to the MyGame singleton, which is made on first
 * use.
 */
#include "app/GameApplication.h"

#include "app/MyGame.h"

bool GameApplication::applicationDidFinishLaunching() { return MyGame::getSingleton().onInit(); }

void GameApplication::applicationDidEnterBackground() { MyGame::getSingleton().onBack(); }

void GameApplication::applicationWillEnterForeground() { MyGame::getSingleton().onFore(); }
