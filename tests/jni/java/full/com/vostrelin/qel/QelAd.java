package com.vostrelin.qel;

// Test platform object with every method. The native test sets the static
// fields and reads back what the library sent.
public class QelAd {
    public static String uuid = "device-1234";
    public static String vercode = "100";
    public static String channel = "desktop";
    public static String nickName = "Zo\u00eb \u706b\ud83d\udd25";
    public static String userId = "user-42";
    public static String verName = "2.3.4";
    public static boolean throwInUserId = false;
    public static boolean nullInstance = false;

    public static int instanceCalls = 0;
    public static int backPresses = 0;
    public static int collections = 0;
    public static int lastMode = -1;
    public static String lastId, lastMessage, lastFlag;

    public static Object getInstance() {
        instanceCalls++;
        return nullInstance ? null : new QelAd();
    }

    public String getMyUUID() { return uuid; }
    public String getVercode() { return vercode; }
    public String getMMChannel() { return channel; }
    public String getNickName() { return nickName; }
    public String getVerName() { return verName; }

    public String getUserId() {
        if (throwInUserId) throw new IllegalStateException("no user");
        return userId;
    }

    public void sendCollection(int mode, String id, String message, String flag) {
        collections++;
        lastMode = mode;
        lastId = id;
        lastMessage = message;
        lastFlag = flag;
    }

    public void backButton() { backPresses++; }

    public static native void natvieSaveNickName(String text);
    public static native int natvieSetVersionType(int type);

    // Calls the three setters on a new thread; returns natvieSetVersionType's
    // result, or -1 when the thread was the caller's.
    public static int setFromThread(final String nick, final String update) throws InterruptedException {
        final Thread caller = Thread.currentThread();
        final int[] result = {-1};
        Thread t = new Thread(() -> {
            natvieSaveNickName(nick);
            UpdataManager.nativeGetUpdate(update);
            int r = natvieSetVersionType(1);
            result[0] = Thread.currentThread() != caller ? r : -1;
        });
        t.start();
        t.join();
        return result[0];
    }
}
