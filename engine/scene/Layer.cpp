/*
 * Connects layers to the touch and back-key dispatchers. The setters store the wish; a running
 * layer is registered or removed at once, while any other waits for onEnter, and onExit takes it
 * out again with the flags kept for the next entry. Layers and scenes both take their size from
 * the director's design area at init.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/Director.h"

namespace kf {

namespace {
TouchDispatcher* touches()
{
    return Director::getInstance()->getTouchDispatcher();
}
BackKeyDispatcher* backKeys()
{
    return Director::getInstance()->getBackKeyDispatcher();
}

// Layers and scenes cover the design area from its bottom-left corner.
bool coverDesignArea(Node* n)
{
    n->setAnchorPoint({0, 0});
    n->setContentSize(Director::getInstance()->getWinSize());
    return true;
}
}  // namespace

Ref<Layer> Layer::create()
{
    return makeInit<Layer>();
}

bool Layer::init()
{
    return Node::init() && coverDesignArea(this);
}

Layer::~Layer()
{
    // The dispatchers can be null here: Director::reset clears its pointers before deleting the
    // services, and a layer released by that deletion ends up in this destructor.
    Director* d = Director::getInstance();
    if (d->getTouchDispatcher()) d->getTouchDispatcher()->removeHandler(this);
    if (d->getBackKeyDispatcher()) d->getBackKeyDispatcher()->remove(this);
}

void Layer::setTouchEnabled(bool on)
{
    if (touchEnabled_ == on) return;
    touchEnabled_ = on;
    if (!running_) return;
    if (on)
        registerWithTouchDispatcher();
    else
        unregisterFromTouchDispatcher();
}

void Layer::setTouchPriority(int p)
{
    touchPriority_ = p;
    if (touchEnabled_ && running_) touches()->setPriority(this, p);
}

void Layer::registerWithTouchDispatcher()
{
    // Priority and swallowing are read at registration, so a later setSwallowsTouches waits for
    // the next one, while setTouchPriority updates a running layer directly.
    touches()->addTargetedHandler(this, this, touchPriority_, swallowsTouches_);
}

void Layer::unregisterFromTouchDispatcher()
{
    touches()->removeHandler(this);
}

void Layer::setBackKeyEnabled(bool on)
{
    if (backKeyEnabled_ == on) return;
    backKeyEnabled_ = on;
    if (!running_) return;
    if (on)
        backKeys()->add(this, this);
    else
        backKeys()->remove(this);
}

void Layer::onEnter()
{
    if (touchEnabled_) registerWithTouchDispatcher();
    if (backKeyEnabled_) backKeys()->add(this, this);
    Node::onEnter();
}

void Layer::onExit()
{
    if (touchEnabled_) unregisterFromTouchDispatcher();
    if (backKeyEnabled_) backKeys()->remove(this);
    Node::onExit();
}

Ref<Scene> Scene::create()
{
    return makeInit<Scene>();
}

bool Scene::init()
{
    return Node::init() && coverDesignArea(this);
}

}  // namespace kf
