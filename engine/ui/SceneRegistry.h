#pragma once
// Scenes that a host can start by name (`keepfire --scene NAME`): the game
// registers its scenes here, the desktop its development scenes. Factories
// run on the game thread when the scene is asked for.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/scene/Layer.h"

namespace kf {

class SceneRegistry {
public:
    using Factory = std::function<Ref<Scene>()>;
    static SceneRegistry* getInstance();

    // Replaces any factory of the same name.
    void add(const std::string& name, Factory factory);
    bool has(const std::string& name) const { return factories_.count(name) != 0; }
    // Null (logged) when the name is unknown or the factory fails.
    Ref<Scene> create(const std::string& name) const;
    // Registered names in alphabetical order.
    std::vector<std::string> names() const;

private:
    std::map<std::string, Factory> factories_;
};

}  // namespace kf
