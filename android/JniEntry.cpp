// The native entry points the Java side of the application calls.
#include <jni.h>

#include <memory>

#include "android/AppEntry.h"
#include "android/JniPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Notifications.h"
#include "engine/scene/Director.h"
#include "game/app/AppDelegate.h"

namespace {

RendererHooks g_hooks;
bool g_launched = false;

// The first surface: the application object starts (design resolution, frame
// interval, the splash).
void launchApplication(int, int)
{
    AppDelegate::getInstance()->applicationDidFinishLaunching();
}

// A new surface after the old graphics context was lost. Our textures keep
// their decoded pixels and upload themselves again on first use with a new
// render context, so nothing is reloaded here; what changes is the surface,
// whose size sets the viewport (scale and letterbox) of the design area.
void restoreGraphics(int width, int height)
{
    kf::Director::getInstance()->setFrameSize(
        kf::Size(static_cast<float>(width), static_cast<float>(height)));
    kf::log("graphics context recreated at %dx%d", width, height);
}

}  // namespace

void setRendererHooks(RendererHooks hooks)
{
    g_hooks = hooks;
}

RendererHooks rendererHooks()
{
    return g_hooks;
}

RendererHooks applicationRendererHooks()
{
    return {launchApplication, restoreGraphics};
}

// Library load: makes the JNI platform current; it keeps the VM for every
// later call into the platform side. Hands the renderer initialisation to the
// application object. Reports JNI 1.4.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    Platform::install(std::make_unique<JniPlatform>(vm));
    setRendererHooks(applicationRendererHooks());
    return JNI_VERSION_1_4;
}

// Renderer initialisation, each time the Java side has (re)created its
// drawing surface. The first call sets the frame size and starts the
// application; later ones (the graphics context was lost in the background)
// restore the graphics state and post "event_come_to_foreground". Runs on the
// renderer thread, which is the game thread.
extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeInit(JNIEnv*, jobject, jint width,
                                                                              jint height)
{
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!g_launched) {
        g_launched = true;
        kf::Director::getInstance()->setFrameSize(kf::Size(static_cast<float>(w), static_cast<float>(h)));
        if (g_hooks.launch)
            g_hooks.launch(w, h);
        else
            kf::log("renderer initialised at %dx%d with no application to start", w, h);
        return;
    }
    if (g_hooks.restore) g_hooks.restore(w, h);
    kf::NotificationCenter::getInstance()->postNotification("event_come_to_foreground");
}

// The nickname from the platform side; may come on any Java thread, so it
// goes through the platform mailbox to the game state (Data::saveNickName).
extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelAd_natvieSaveNickName(JNIEnv* env, jobject,
                                                                                 jstring text)
{
    Platform::postNickName(jni::toUtf8(env, text));
}

// The update text (class UpdataManager), stored in the game state's updateText.
extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_UpdataManager_nativeGetUpdate(JNIEnv* env, jobject,
                                                                                      jstring text)
{
    Platform::postUpdateText(jni::toUtf8(env, text));
}

// Accepted and ignored.
extern "C" JNIEXPORT jint JNICALL Java_com_vostrelin_qel_QelAd_natvieSetVersionType(JNIEnv*, jobject)
{
    return 0;
}
