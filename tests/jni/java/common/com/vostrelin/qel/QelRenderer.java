package com.vostrelin.qel;

// Test stand-in for the platform side's renderer: the library's host entries.
public class QelRenderer {
    public static native void nativeSetDirectories(String[] assetDirs, String writableDir);
    public static native void nativeInit(int width, int height);
    public static native void nativeSurfaceChanged(int width, int height);
    public static native void nativeRender(long frameTimeNanos);
    public static native void nativeTouchBegin(int id, float x, float y);
    public static native void nativeTouchMove(int[] ids, float[] xs, float[] ys);
    public static native void nativeTouchEnd(int id, float x, float y);
    public static native void nativeTouchCancel(int[] ids, float[] xs, float[] ys);
    public static native void nativeBackKey();
    public static native void nativePause();
    public static native void nativeResume();
    public static native void nativeQuit();
}
