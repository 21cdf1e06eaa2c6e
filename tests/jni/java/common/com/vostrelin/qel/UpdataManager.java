package com.vostrelin.qel;

// Test stand-in for the platform side's update manager.
public class UpdataManager {
    public static native void nativeGetUpdate(String text);
}
