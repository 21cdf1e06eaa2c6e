/*
 * Builds scenes on demand by calling the factory stored under a name in one process-wide map.
 */
#include "engine/ui/SceneRegistry.h"

#include "engine/core/Log.h"

namespace kf {

SceneRegistry* SceneRegistry::getInstance()
{
    // Constructed on the first call, so code that registers during static initialisation already
    // finds it usable.
    static SceneRegistry registry;
    return &registry;
}

void SceneRegistry::add(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }

Ref<Scene> SceneRegistry::create(const std::string& name) const
{
    auto it = factories_.find(name);
    if (it == factories_.end()) {
        kf::log("unknown scene \"%s\"", name.c_str());
        return nullptr;
    }
    Ref<Scene> s = it->second();
    // The null is still returned, so the caller has to check.
    if (!s) kf::log("scene \"%s\" failed to build", name.c_str());
    return s;
}

std::vector<std::string> SceneRegistry::names() const
{
    std::vector<std::string> out;
    for (auto& [name, f] : factories_) out.push_back(name);
    return out;
}

}  // namespace kf
