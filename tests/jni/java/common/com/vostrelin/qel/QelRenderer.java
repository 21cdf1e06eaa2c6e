package com.vostrelin.qel;

// Test stand-in for the platform side's renderer.
public class QelRenderer {
    public static native void nativeInit(int width, int height);
}
