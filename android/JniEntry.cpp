// The native entry points the Java side of the application calls.
#include <jni.h>

#if defined(__ANDROID__)
#include <SDL.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "android/AndroidHost.h"
#include "android/AppEntry.h"
#include "android/JniPlatform.h"
#include "engine/core/Log.h"

namespace {

// A Java array of `T` as a vector; empty when null or unreadable.
template <class T, class Array, class Getter>
std::vector<T> fromArray(JNIEnv* env, Array array, Getter get)
{
    if (!array) return {};
    const jsize n = env->GetArrayLength(array);
    std::vector<T> out(size_t(std::max<jsize>(n, 0)));
    if (n > 0) (env->*get)(array, 0, n, out.data());
    if (jni::clearException(env)) return {};
    return out;
}

// Each finger of a move or cancel: ids[i] at (xs[i], ys[i]); arrays of
// different lengths give the fingers all three have.
template <class Fn>
void eachFinger(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys, Fn fn)
{
    const std::vector<jint> id = fromArray<jint>(env, ids, &JNIEnv::GetIntArrayRegion);
    const std::vector<jfloat> x = fromArray<jfloat>(env, xs, &JNIEnv::GetFloatArrayRegion);
    const std::vector<jfloat> y = fromArray<jfloat>(env, ys, &JNIEnv::GetFloatArrayRegion);
    const size_t n = std::min({id.size(), x.size(), y.size()});
    if (n != id.size() || n != x.size() || n != y.size())
        kf::log("touch arrays of different lengths (%zu ids, %zu x, %zu y): %zu fingers taken", id.size(),
                x.size(), y.size(), n);
    for (size_t i = 0; i < n; ++i) fn(int(id[i]), float(x[i]), float(y[i]));
}

}  // namespace

// ---------------------------------------------------------------------------
// The Java side: what an Android developer writes around this library.
//
// Load it from a class of the package com.vostrelin.qel
// (System.loadLibrary("keepfire_jni")). The host entries are static native
// methods of the class com.vostrelin.qel.QelRenderer:
//
//   static native void nativeSetDirectories(String[] assetDirs, String writableDir);
//   static native void nativeInit(int width, int height);
//   static native void nativeSurfaceChanged(int width, int height);
//   static native void nativeRender(long frameTimeNanos);
//   static native void nativeTouchBegin(int id, float x, float y);
//   static native void nativeTouchMove(int[] ids, float[] xs, float[] ys);
//   static native void nativeTouchEnd(int id, float x, float y);
//   static native void nativeTouchCancel(int[] ids, float[] xs, float[] ys);
//   static native void nativeBackKey();
//   static native void nativePause();
//   static native void nativeResume();
//   static native void nativeQuit();
//
// Thread: all of them are called on the GLSurfaceView's renderer thread,
// from the Renderer's callbacks or handed over with GLSurfaceView.queueEvent
// (nativeSetDirectories may also come before that thread starts). The game
// runs on that thread; so do its calls into QelAd (getMyUUID, backButton ...).
// Network replies come back to it through the frames.
//
// The view: a GLSurfaceView with setEGLContextClientVersion(2), a config
// with a stencil buffer (setEGLConfigChooser(8, 8, 8, 8, 0, 8): clipping
// nodes mask with it), continuous rendering.
//
// Files. The library reads plain files; it cannot read the APK's asset
// manager. In onCreate, copy the APK's assets (AssetManager.list/open) into
// a folder of the app's own, e.g. getFilesDir() + "/assets" (again when the
// version changes), then, before the first nativeInit:
//   nativeSetDirectories(new String[] {assetFolder}, getFilesDir().getPath());
// The folders are searched in order for every picture, sound and data file;
// the writable directory receives the save record ("rec.qel") and the
// pending reports ("query.qel"). Once the game runs the call is refused
// (logged).
//
// Sound. The game plays through SDL2_mixer on SDL's audio output, which on
// Android needs SDL's own Java half: ship SDL's Java classes
// (org.libsdl.app, from the SDL2 release the library is built with), load
// SDL's library first when it is one of its own (System.loadLibrary("SDL2")),
// and in onCreate, before nativeInit, call SDL.setupJNI(), SDL.initialize()
// and SDL.setContext(activity). The output opens on the first sound; the
// music pauses and resumes with nativePause and nativeResume.
//
// The renderer's callbacks:
//   onSurfaceCreated   remember that the context is new (each time it is
//                      called: the old context and its textures are gone)
//   onSurfaceChanged   with a new context nativeInit(width, height), else
//                      nativeSurfaceChanged(width, height)
//   onDrawFrame        nativeRender(System.nanoTime())
//
// nativeInit: the first call launches the game (800 x 480 design points shown
//   whole on the surface, the splash, then the Start menu); every later one
//   means a new context after the old one was lost: a new renderer, the
//   pictures upload again, "event_come_to_foreground" is posted.
// nativeSurfaceChanged: the surface's new size in pixels; the design area is
//   fitted into it again (black bars where the aspects differ).
// nativeRender: one frame. The game steps by the time since the previous
//   frame (at most 0.05 s, so it keeps its speed on 60, 90 and 120 Hz
//   screens) and draws into the current surface; GLSurfaceView swaps it.
//
// Touches (View.onTouchEvent; copy the values out of the MotionEvent before
// queueEvent, it is recycled). Ids are MotionEvent.getPointerId, points are
// getX/getY of that pointer, in the surface's pixels (the view's, when the
// surface fills it):
//   ACTION_DOWN, ACTION_POINTER_DOWN   nativeTouchBegin for the action's pointer
//   ACTION_MOVE                        nativeTouchMove with every pointer
//   ACTION_UP, ACTION_POINTER_UP       nativeTouchEnd for the action's pointer
//   ACTION_CANCEL                      nativeTouchCancel with every pointer
// Several fingers are several ids; a move of a finger that never began is
// ignored.
//
// nativeBackKey: onKeyDown(KEYCODE_BACK) queues it and returns true. The game
//   decides what the key does; on the Start menu it calls QelAd.backButton(),
//   where the Java side decides whether to leave.
//
// Lifecycle:
//   Activity.onPause    glView.queueEvent(nativePause), then glView.onPause()
//   Activity.onResume   glView.onResume(), then glView.queueEvent(nativeResume)
// nativePause stops the game's frame loop and pauses the music (fingers still
//   down are cancelled; nothing is saved, every lasting change already was);
//   frames drawn while paused show the same picture and change nothing (work
//   handed back from other threads waits), and touches and the back key are
//   ignored. nativeResume starts the loop and
//   the music again; the time away is not game time.
// nativeQuit: the activity finishes for good (queue it before finish()): the
//   scene is dropped, the sound closed, the renderer freed. The library takes
//   no further call in this process, so end the process after it if the
//   activity may come back.
//
// Every host entry but nativeSetDirectories, called before the first
// nativeInit or after nativeQuit, writes one log line (once per entry) and
// does nothing else.
//
// Also exported, for the platform side (QelAd, UpdataManager; any thread):
// natvieSaveNickName, nativeGetUpdate and natvieSetVersionType.
// ---------------------------------------------------------------------------

// Library load: makes the JNI platform current (it keeps the VM for every
// later call into QelAd) and hands the application's steps to the
// application object. Reports JNI 1.4.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
#if defined(__ANDROID__)
    // No SDL main function here: the Java side starts everything.
    SDL_SetMainReady();
#endif
    Platform::install(std::make_unique<JniPlatform>(vm));
    setAppHooks(applicationHooks());
    return JNI_VERSION_1_4;
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeSetDirectories(
    JNIEnv* env, jobject, jobjectArray assetDirs, jstring writableDir)
{
    std::vector<std::string> assets;
    const jsize n = assetDirs ? env->GetArrayLength(assetDirs) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto dir = static_cast<jstring>(env->GetObjectArrayElement(assetDirs, i));
        if (jni::clearException(env)) break;
        assets.push_back(jni::toUtf8(env, dir));
        if (dir) env->DeleteLocalRef(dir);
    }
    AndroidHost::instance().setDirectories(assets, jni::toUtf8(env, writableDir));
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeInit(JNIEnv*, jobject, jint width,
                                                                                jint height)
{
    AndroidHost::instance().init(int(width), int(height));
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeSurfaceChanged(JNIEnv*, jobject,
                                                                                          jint width,
                                                                                          jint height)
{
    AndroidHost::instance().surfaceChanged(int(width), int(height));
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeRender(JNIEnv*, jobject,
                                                                                  jlong frameTimeNanos)
{
    AndroidHost::instance().drawFrame(double(frameTimeNanos) / 1e9);
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeTouchBegin(JNIEnv*, jobject,
                                                                                      jint id, jfloat x,
                                                                                      jfloat y)
{
    AndroidHost::instance().touchBegin(int(id), float(x), float(y));
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeTouchMove(JNIEnv* env, jobject,
                                                                                     jintArray ids,
                                                                                     jfloatArray xs,
                                                                                     jfloatArray ys)
{
    eachFinger(env, ids, xs, ys,
               [](int id, float x, float y) { AndroidHost::instance().touchMove(id, x, y); });
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeTouchEnd(JNIEnv*, jobject, jint id,
                                                                                    jfloat x, jfloat y)
{
    AndroidHost::instance().touchEnd(int(id), float(x), float(y));
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeTouchCancel(JNIEnv* env, jobject,
                                                                                       jintArray ids,
                                                                                       jfloatArray xs,
                                                                                       jfloatArray ys)
{
    eachFinger(env, ids, xs, ys,
               [](int id, float x, float y) { AndroidHost::instance().touchCancel(id, x, y); });
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeBackKey(JNIEnv*, jobject)
{
    AndroidHost::instance().backKey();
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativePause(JNIEnv*, jobject)
{
    AndroidHost::instance().pause();
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeResume(JNIEnv*, jobject)
{
    AndroidHost::instance().resume();
}

extern "C" JNIEXPORT void JNICALL Java_com_vostrelin_qel_QelRenderer_nativeQuit(JNIEnv*, jobject)
{
    AndroidHost::instance().quit();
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
