/*
 * Makes scenes whose content size is the Director's window size at construction.
 */
#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

std::shared_ptr<Scene> Scene::create() { return std::shared_ptr<Scene>(new Scene()); }

Scene::Scene() { setContentSize(Director::getInstance().getWinSize()); }

}  // namespace engine
