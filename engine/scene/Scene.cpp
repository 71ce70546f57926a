/*
 * Makes a scene that takes the director's window size when built.
 */
#include "engine/scene/Scene.h"

#include "engine/base/Director.h"

namespace engine {

std::shared_ptr<Scene> Scene::create() { return std::shared_ptr<Scene>(new Scene()); }

Scene::Scene() { setContentSize(Director::getInstance().getWinSize()); }

}  // namespace engine
