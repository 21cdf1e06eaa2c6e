/*
 * Ties each development scene's name and help text to the function that builds it, in a single
 * table. devScenes() copies the descriptions out of that table and registerDevScenes() passes its
 * names and factories to the engine's registry, so a new row reaches both. The options shared by
 * the scenes live here too; set them before a scene is built, since factories read them while
 * building. Bot touches take a separate path: they are posted to the director, which later runs
 * them against its touch dispatcher.
 */
#include "desktop/dev/DevScenes.h"

#include <functional>

#include "desktop/dev/Gallery.h"
#include "engine/scene/Director.h"
#include "engine/ui/SceneRegistry.h"

namespace dev {

// The factories, one file of scenes each.
kf::Ref<kf::Scene> createSandboxScene();
kf::Ref<kf::Scene> createBattleScene();
// Gives null for a name its own list lacks, so a new dialog row needs a matching branch there as
// well.
kf::Ref<kf::Scene> createDialogsScene(const std::string& name);
kf::Ref<kf::Scene> createStartScene();
kf::Ref<kf::Scene> createUpgradeScene();
kf::Ref<kf::Scene> createUpgradeLessonsScene();
kf::Ref<kf::Scene> createMonsterSheetScene();

// Hands out a reference to one shared object, so a write through it is seen by later readers. The
// dialog stages copy autoplay when constructed; changing it afterwards does not reach them.
DevOptions& devOptions()
{
    static DevOptions options;
    return options;
}

void touchBetweenFrames(kf::TouchPhase phase, int id, kf::Vec2 at)
{
    // The arguments are captured by value because the posted call outlives this function's frame.
    kf::Director::getInstance()->post([phase, id, at] {
        kf::TouchDispatcher* touches = kf::Director::getInstance()->getTouchDispatcher();
        switch (phase) {
            case kf::TouchPhase::Began:
                touches->touchBegan(id, at);
                break;
            case kf::TouchPhase::Moved:
                touches->touchMoved(id, at);
                break;
            case kf::TouchPhase::Ended:
                touches->touchEnded(id, at);
                break;
            case kf::TouchPhase::Cancelled:
                touches->touchCancelled(id, at);
                break;
        }
    });
}

namespace {

struct Entry {
    DevScene scene;
    std::function<kf::Ref<kf::Scene>()> factory;
};

// Binds a dialog name into a factory that takes no arguments. Only the pointer is kept, so the
// name must outlive the factory; the table's string literals do.
std::function<kf::Ref<kf::Scene>()> dialogs(const char* name)
{
    return [name] { return createDialogsScene(name); };
}

const std::vector<Entry>& table()
{
    // Dialog rows spell the name twice: the first is registered, the second selects the dialog. If
    // they differ, the scene opens the wrong dialog or comes back null.
    static const std::vector<Entry> entries = {
        {{"gallery", "every kind of widget the engine draws, with pictures made in code"},
         createGalleryScene},
        {{"gallery-assets", "the same widgets with the game's asset set"}, createAssetGalleryScene},
        {{"start", "the Start menu; --stage N (2 or more): a returning player who has seen the cartoon"},
         createStartScene},
        {{"gallery-monsters", "every monster kind's walk, attack and death frames, three kinds a page"},
         createMonsterSheetScene},
        {{"sandbox", "the bare battlefield of --stage N (A toggles automatic fire)"}, createSandboxScene},
        {{"battle", "the campaign battle of --stage N, as the game builds it"}, createBattleScene},
        {{"dialogs", "a question, then a ten-chest draw"}, dialogs("dialogs")},
        {{"dialogs-pause", "the battle's pause dialog"}, dialogs("dialogs-pause")},
        {{"dialogs-victory", "the victory dialog with three chests collected"}, dialogs("dialogs-victory")},
        {{"dialogs-victory-nochest", "the victory dialog without chests"},
         dialogs("dialogs-victory-nochest")},
        {{"dialogs-defeat", "the defeat dialog after 30 s of battle"}, dialogs("dialogs-defeat")},
        {{"dialogs-qte", "the early hero-event prompt"}, dialogs("dialogs-qte")},
        {{"dialogs-story", "the battle story"}, dialogs("dialogs-story")},
        {{"dialogs-roulette", "the daily roulette"}, dialogs("dialogs-roulette")},
        {{"dialogs-signin", "the daily sign-in calendar"}, dialogs("dialogs-signin")},
        {{"dialogs-shop", "the upgrade screen's shop over a stand-in screen"}, dialogs("dialogs-shop")},
        {{"dialogs-ranking", "the ranking (a stand-in service unless --service is given)"},
         dialogs("dialogs-ranking")},
        {{"dialogs-about", "the About box"}, dialogs("dialogs-about")},
        {{"upgrade",
          "the upgrade screen on the save (--autoplay tours it: tabs, selector, pop-up, purchases; on a "
          "new player's save it follows the tutorial's course into the battle)"},
         createUpgradeScene},
        {{"upgrade-lessons",
          "the upgrade screen with its item, hero and hero-unlock lessons to come (--autoplay follows them)"},
         createUpgradeLessonsScene},
    };
    return entries;
}

}  // namespace

const std::vector<DevScene>& devScenes()
{
    // Built once, on the first call, in table order. The copies share the table's string literals.
    static const std::vector<DevScene> scenes = [] {
        std::vector<DevScene> out;
        for (const Entry& e : table()) out.push_back(e.scene);
        return out;
    }();
    return scenes;
}

void registerDevScenes()
{
    auto* registry = kf::SceneRegistry::getInstance();
    // Passes each factory uncalled, so registering builds no scene.
    for (const Entry& e : table()) registry->add(e.scene.name, e.factory);
}

}  // namespace dev
