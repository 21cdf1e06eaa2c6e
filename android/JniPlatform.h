#pragma once
// The Android platform: every call goes through JNI to the Java class
// com/vostrelin/qel/QelAd, whose instance is obtained with its static
// "getInstance" before each call (never cached: the platform side may replace
// it). Calls are made on the calling thread, which is attached to the VM if
// it is not yet (and then stays attached: it is the game thread).
//
// On Android the game thread is the renderer's Java thread, so FindClass
// resolves the class through the application's class loader. A thread started
// natively and attached here would only see the system's classes, and every
// call from it would take the "no platform object" path.
#include <jni.h>

#include <string>

#include "game/net/Platform.h"

class JniPlatform : public Platform {
public:
    explicit JniPlatform(JavaVM* vm) : vm_(vm) {}

    std::string getMyUUID() override;
    std::string getVercode() override;
    std::string getMMChannel() override;
    std::string getNickName() override;
    std::string getUserId() override;
    std::string getVerName() override;
    void sendCollection(int mode, const std::string& id, const std::string& message,
                        const std::string& flag) override;
    void backButton() override;

private:
    // Calls a "()Ljava/lang/String;" method of the platform object. Yields
    // `missingMethod` when the object has no such method, "" on every other
    // failure.
    std::string callString(const char* method, const char* missingMethod);

    JavaVM* vm_;
};

namespace jni {

// The JNIEnv of the calling thread, attaching it when needed; null without a VM.
JNIEnv* envOf(JavaVM* vm);

// A Java string as UTF-8 bytes, through String.getBytes("UTF-8"). Null, a
// failed conversion or an empty array give ""; the text ends at its first
// zero byte, as the zero-terminated copy it stands for.
std::string toUtf8(JNIEnv* env, jstring text);

// A Java string from UTF-8 bytes (up to the first zero byte). Decoded here
// rather than by NewStringUTF, whose modified UTF-8 would misread characters
// outside the Basic Multilingual Plane and malformed bytes; each malformed
// byte becomes U+FFFD.
jstring fromUtf8(JNIEnv* env, const std::string& text);

// Clears a pending Java exception; true when there was one.
bool clearException(JNIEnv* env);

}  // namespace jni
