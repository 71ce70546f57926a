/*
 * Each call appends its own name to one growing list, and only the texture reload also acts
 * outside the object.
 */
#include "engine/render/Renderer.h"

#include "engine/render/ImageCache.h"

namespace engine {

void Renderer::invalidateStateCache() { calls.emplace_back("invalidateStateCache"); }

void Renderer::reloadDefaultShaders() { calls.emplace_back("reloadDefaultShaders"); }

void Renderer::initDrawingPrimitives() { calls.emplace_back("initDrawingPrimitives"); }

void Renderer::reloadAllTextures() {
    calls.emplace_back("reloadAllTextures");
    // The cache is a process-wide singleton, so surface pointers obtained earlier through
    // getSurface must not be used afterwards.
    ImageCache::getInstance().reloadAll();
}

void Renderer::setGLDefaultValues() { calls.emplace_back("setGLDefaultValues"); }

}  // namespace engine
