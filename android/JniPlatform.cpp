/*
 * Carries the game's platform calls over JNI to a Java singleton and brings text back. Each call
 * gets the JNIEnv of its thread, opens a frame for local references, fetches the singleton, looks
 * its method up by name and signature, and calls it. Nothing found on the Java side is kept
 * between calls; only the VM pointer is shared. A Java exception is cleared before further work,
 * and a failure ends as an empty or fallback string or a call not made. Text crosses as real UTF-8
 * on the C++ side, not JNI's modified form.
 */
#include "android/JniPlatform.h"

#include <cstring>

#include "engine/core/Log.h"

namespace {

constexpr const char* kPlatformClass = "com/vostrelin/qel/QelAd";
constexpr const char* kStringResult = "()Ljava/lang/String;";

// Every local reference made during one call is freed when the call returns:
// the game thread runs for the whole process, so nothing else would free them.
class LocalFrame {
public:
    // 16 is the room asked for, not a hard limit; sendCollection, the largest user, makes six
    // references. A null env counts as a failed push, so callers test ok() alone. A failed push
    // leaves an exception pending, which is cleared here.
    explicit LocalFrame(JNIEnv* env) : env_(env), pushed_(env && env->PushLocalFrame(16) == JNI_OK)
    {
        if (env_ && !pushed_) jni::clearException(env_);
    }
    ~LocalFrame()
    {
        // Null means no reference outlives the frame, so a result must be turned into a C++ value
        // before the scope ends.
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    // A copy would pop the same frame twice.
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool ok() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

// Steps 1 and 2 of every call: the class, its "getInstance", the instance.
// Logs the failure text when the class or "getInstance" is missing, and
// `foundText` (when given) once "getInstance" is found. Null on failure.
jobject obtainPlatformObject(JNIEnv* env, const char* foundText = nullptr)
{
    jclass cls = env->FindClass(kPlatformClass);
    jmethodID getInstance = nullptr;
    // Skipped when the class was not found, since a lookup must not be made with that exception
    // still pending. The signature has to match the Java declaration exactly, return type Object
    // included.
    if (cls) getInstance = env->GetStaticMethodID(cls, "getInstance", "()Ljava/lang/Object;");
    if (!getInstance) {
        jni::clearException(env);
        Platform::logNoPlatformObject();
        return nullptr;
    }
    // Logged before the call, so the text appears even when getInstance then throws or gives null.
    if (foundText) kf::log("%s", foundText);
    jobject platform = env->CallStaticObjectMethod(cls, getInstance);
    if (jni::clearException(env) || !platform) {
        kf::log("the platform's getInstance gave no object");
        return nullptr;
    }
    return platform;
}

// Step 3: the instance method, or null (and no pending exception).
jmethodID findMethod(JNIEnv* env, jobject platform, const char* name, const char* signature)
{
    // The object's own class is searched, because getInstance is declared to return a plain
    // Object.
    jclass cls = env->GetObjectClass(platform);
    jmethodID method = cls ? env->GetMethodID(cls, name, signature) : nullptr;
    if (!method) jni::clearException(env);
    return method;
}

// Appends code point `cp` to `out` as UTF-16.
void appendUtf16(std::u16string& out, char32_t cp)
{
    // Code points from 0x10000 up need a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes UTF-8 up to the first zero byte; a malformed byte becomes U+FFFD.
std::u16string decodeUtf8(const char* s)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned char b = *p;
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a character. For E2 82 AC, extra is 2 and cp grows from 0x2 to 0x82 to 0x20AC.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool good = extra >= 0;
        for (int i = 1; good && i <= extra; ++i) {
            good = (p[i] & 0xC0) == 0x80;  // also stops at the terminating zero
            if (good) cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 decodes to
        // 0, below the two-byte minimum 0x80, and ends as two U+FFFD. good is tested first, as
        // extra may be -1 and must not index kMin.
        if (good && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
        if (good) {
            appendUtf16(out, cp);
            p += extra + 1;
        } else {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two U+FFFD and then "A".
            p += 1;
        }
    }
    return out;
}

}  // namespace

namespace jni {

JNIEnv* envOf(JavaVM* vm)
{
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (got == JNI_OK) return env;
    // A thread unknown to the VM is attached below and stays attached, so its next call is
    // answered by GetEnv. Other errors give null.
    if (got != JNI_EDETACHED) return nullptr;
#if defined(__ANDROID__)
    if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) return nullptr;
#else
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
#endif
    return env;
}

bool clearException(JNIEnv* env)
{
    // env must not be null. The result doubles as the failure test after a Java call.
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

std::string toUtf8(JNIEnv* env, jstring text)
{
    if (!env || !text) return {};
    LocalFrame frame(env);
    if (!frame.ok()) return {};
    jclass stringClass = env->GetObjectClass(text);
    jmethodID getBytes =
        stringClass ? env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B") : nullptr;
    jstring charset = getBytes ? env->NewStringUTF("UTF-8") : nullptr;
    // getBytes is used because GetStringUTFChars would give modified UTF-8, which writes
    // characters above U+FFFF as two encoded surrogates. Each step runs only if the one before
    // succeeded, so one exception check covers the chain.
    auto bytes = charset ? static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charset)) : nullptr;
    if (clearException(env) || !bytes) return {};
    jsize length = env->GetArrayLength(bytes);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(out.data()));
    if (clearException(env)) return {};
    // Cuts at the first zero byte, the same end decodeUtf8 uses: five bytes "ab", zero, "cd"
    // become "ab".
    out.resize(std::strlen(out.c_str()));
    return out;
}

jstring fromUtf8(JNIEnv* env, const std::string& text)
{
    std::u16string utf16 = decodeUtf8(text.c_str());
    jstring s = env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
    // A failed NewString comes back as null with nothing pending, so the caller must test the
    // result. The reference belongs to the caller's frame.
    clearException(env);
    return s;
}

}  // namespace jni

std::string JniPlatform::callString(const char* method, const char* missingMethod)
{
    JNIEnv* env = jni::envOf(vm_);
    LocalFrame frame(env);
    if (!frame.ok()) return {};
    jobject platform = obtainPlatformObject(env);
    if (!platform) return {};
    jmethodID id = findMethod(env, platform, method, kStringResult);
    // The fallback covers only a missing method; no environment, no object or a throwing method
    // gives an empty string.
    if (!id) return missingMethod;
    auto text = static_cast<jstring>(env->CallObjectMethod(platform, id));
    if (jni::clearException(env)) {
        kf::log("the platform's %s failed", method);
        return {};
    }
    // The text is copied out before the frame's destructor frees the reference.
    return jni::toUtf8(env, text);
}

std::string JniPlatform::getMyUUID() { return callString("getMyUUID", ""); }
std::string JniPlatform::getVercode() { return callString("getVercode", ""); }
std::string JniPlatform::getMMChannel() { return callString("getMMChannel", ""); }
std::string JniPlatform::getNickName() { return callString("getNickName", ""); }
std::string JniPlatform::getUserId() { return callString("getUserId", ""); }
std::string JniPlatform::getVerName() { return callString("getVerName", "0.1.0"); }

void JniPlatform::sendCollection(int mode, const std::string& id, const std::string& message,
                                 const std::string& flag)
{
    // Logged first, so the record exists even when the Java side cannot be reached.
    logCollection(mode, id, message, flag);
    JNIEnv* env = jni::envOf(vm_);
    LocalFrame frame(env);
    if (!frame.ok()) return;
    jobject platform = obtainPlatformObject(env);
    if (!platform) return;
    jmethodID method =
        findMethod(env, platform, "sendCollection", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    if (!method) return;
    kf::log("request request ");
    jstring jid = jni::fromUtf8(env, id);
    jstring jmessage = jni::fromUtf8(env, message);
    jstring jflag = jni::fromUtf8(env, flag);
    // If one string could not be made, the whole report is dropped rather than sent with a null.
    if (!jid || !jmessage || !jflag) return;
    env->CallVoidMethod(platform, method, static_cast<jint>(mode), jid, jmessage, jflag);
    if (jni::clearException(env)) kf::log("the platform's sendCollection failed");
}

void JniPlatform::backButton()
{
    JNIEnv* env = jni::envOf(vm_);
    LocalFrame frame(env);
    if (!frame.ok()) return;
    jobject platform = obtainPlatformObject(env, "the showMessage method is exits");
    if (!platform) return;
    jmethodID method = findMethod(env, platform, "backButton", "()V");
    // A missing backButton method ends the call without a log line.
    if (!method) return;
    env->CallVoidMethod(platform, method);
    if (jni::clearException(env)) kf::log("the platform's backButton failed");
}
