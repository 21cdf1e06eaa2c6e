package com.vostrelin.qel;

// Test platform object of an older platform side: no "getVerName", no
// "sendCollection", no "backButton".
public class QelAd {
    public static int instanceCalls = 0;

    public static Object getInstance() {
        instanceCalls++;
        return new QelAd();
    }

    public String getMyUUID() { return "old-device"; }
}
