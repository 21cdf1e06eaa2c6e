// The dialogs the battle opens: pause, victory with its reward count-up,
// defeat, the prompt selling an early quick-time event, and the battle story.
#include "engine/scene/Node.h"
#include "game/dialogs/DialogLayer.h"

using namespace kf;

void DialogLayer::doDialogPause(GameMain*) {}
void DialogLayer::doDialogSuccess(GameMain*) {}
void DialogLayer::doDialogGameOver(GameMain*) {}
void DialogLayer::doDialogQTE(GameMain*) {}
void DialogLayer::doDialogCartoon(GameMain*) {}
void DialogLayer::endgamehelpback() {}

void DialogLayer::toContinue(Object*) {}
void DialogLayer::toStart(Object*) {}
void DialogLayer::toUp(Object*) {}
void DialogLayer::toNext(Object*) {}
void DialogLayer::OKQte(Object*) {}
void DialogLayer::closeQte(Object*) {}
void DialogLayer::stroyPress(Object*) {}
void DialogLayer::readStory(Node*) {}
void DialogLayer::changeCoin(Node*) {}
void DialogLayer::changeCrystal(Node*) {}
void DialogLayer::endGameHelp() {}
