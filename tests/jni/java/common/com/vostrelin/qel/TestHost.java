package com.vostrelin.qel;

// What the native test needs of Java: loading the library as an application
// class would (so its natives bind to this package), and a second thread.
public class TestHost {
    public static void load(String path) {
        System.load(path);
    }

    // Runs UpdataManager.nativeGetUpdate(text) on a new thread; true when that
    // thread was not the caller's.
    public static boolean updateFromThread(final String text) throws InterruptedException {
        final Thread caller = Thread.currentThread();
        final boolean[] other = {false};
        Thread t = new Thread(() -> {
            other[0] = Thread.currentThread() != caller;
            UpdataManager.nativeGetUpdate(text);
        });
        t.start();
        t.join();
        return other[0];
    }
}
