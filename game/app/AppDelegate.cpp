// The launch steps and the background/foreground reaction.
#include "game/app/AppDelegate.h"

#include "engine/core/Log.h"
#include "engine/media/Audio.h"
#include "engine/scene/Director.h"
#include "game/app/Logo.h"
#include "game/state/ConfigCheck.h"
#include "game/state/iniHelper.h"

using namespace kf;

AppDelegate* AppDelegate::getInstance()
{
    static AppDelegate* app = new AppDelegate();  // never destroyed
    return app;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    // The host has attached its renderer (if it draws) to the director.
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(Size(800, 480), ResolutionPolicy::ShowAll);
    director->setAnimationInterval(1.0f / 60);
    // Every scene after the splash needs the configuration's tables: the
    // game starts only with a file that the checker accepts.
    if (std::string problem = configStartupProblem(iniHelper::configFileName()); !problem.empty()) {
        kf::log("%s", problem.c_str());
        kf::log("the game cannot start: no scene is run");
        return false;
    }
    director->runWithScene(Logo::scene());
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    Director::getInstance()->pause();
    Audio::getInstance()->pauseMusic();
}

void AppDelegate::applicationWillEnterForeground()
{
    Director::getInstance()->resume();
    Audio::getInstance()->resumeMusic();
}
