package com.vostrelin.qel;

// Test stand-in for the activity and its GLSurfaceView: calls the library the
// way the Java side of the application does (android/JniEntry.cpp says how),
// on the caller's thread, with frame times it counts itself. The native test
// makes an EGL context current before it reports a new surface.
public class TestSurface {
    private static boolean newContext = false;
    private static long frameTime = 5_000_000_000L;  // System.nanoTime() is any origin

    // Activity.onCreate: the copied assets and the app's files directory.
    public static void create(String[] assetDirs, String writableDir) {
        QelRenderer.nativeSetDirectories(assetDirs, writableDir);
    }

    // GLSurfaceView.Renderer.onSurfaceCreated: the context is new.
    public static void surfaceCreated() {
        newContext = true;
    }

    // GLSurfaceView.Renderer.onSurfaceChanged.
    public static void surfaceChanged(int width, int height) {
        if (newContext) {
            newContext = false;
            QelRenderer.nativeInit(width, height);
        } else {
            QelRenderer.nativeSurfaceChanged(width, height);
        }
    }

    // `count` calls of onDrawFrame, `nanosApart` apart (a display of
    // 1e9 / nanosApart Hz).
    public static void frames(int count, long nanosApart) {
        for (int i = 0; i < count; ++i) {
            frameTime += nanosApart;
            QelRenderer.nativeRender(frameTime);
        }
    }

    // Time passes with no frame drawn.
    public static void idle(long nanos) {
        frameTime += nanos;
    }

    // MotionEvent actions, one pointer or all of them.
    public static void down(int id, float x, float y) {
        QelRenderer.nativeTouchBegin(id, x, y);
    }

    public static void move(int[] ids, float[] xs, float[] ys) {
        QelRenderer.nativeTouchMove(ids, xs, ys);
    }

    public static void up(int id, float x, float y) {
        QelRenderer.nativeTouchEnd(id, x, y);
    }

    public static void cancel(int[] ids, float[] xs, float[] ys) {
        QelRenderer.nativeTouchCancel(ids, xs, ys);
    }

    // ACTION_DOWN then ACTION_UP at the same point.
    public static void tap(float x, float y) {
        down(0, x, y);
        up(0, x, y);
    }

    // onKeyDown(KEYCODE_BACK).
    public static void backKey() {
        QelRenderer.nativeBackKey();
    }

    // Activity.onPause, Activity.onResume.
    public static void pause() {
        QelRenderer.nativePause();
    }

    public static void resume() {
        QelRenderer.nativeResume();
    }

    // The activity finishes for good.
    public static void quit() {
        QelRenderer.nativeQuit();
    }
}
