#pragma once
// Layers: full-window nodes that may take touches and the back key, and the
// scene at the root of the running tree.
#include "engine/input/Touch.h"
#include "engine/scene/Node.h"

namespace kf {

class Layer : public Node, public TouchHandler, public BackKeyReceiver {
public:
    static Ref<Layer> create();
    bool init() override;  // content size = the design size, anchor (0, 0)
    ~Layer() override;

    // Touches: registered while the layer is running and touch is enabled.
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchPriority(int p);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool s) { swallowsTouches_ = s; }
    // Registers this layer with the dispatcher; override to change priority
    // or swallowing (MyMenu does).
    virtual void registerWithTouchDispatcher();
    void unregisterFromTouchDispatcher();

    bool onTouchBegan(Touch*) override { return false; }

    // Back key.
    void setBackKeyEnabled(bool on);
    bool isBackKeyEnabled() const { return backKeyEnabled_; }
    void onBackKey() override {}

    void onEnter() override;
    void onExit() override;

protected:
    bool touchEnabled_ = false;
    bool backKeyEnabled_ = false;
    int touchPriority_ = 0;
    bool swallowsTouches_ = true;
};

class Scene : public Node {
public:
    static Ref<Scene> create();
    bool init() override;  // content size = the design size, anchor (0, 0)
};

}  // namespace kf
