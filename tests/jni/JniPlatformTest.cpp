// The JNI platform against a real Java VM. The program hosts the VM itself
// (JNI_CreateJavaVM) and loads libkeepfire_jni through a Java class, as the
// application does, so the exported natives bind by their names and
// JNI_OnLoad runs. The test links the same library, so Platform::current()
// below is the one JNI_OnLoad installed.
//
//   test_jni full|nover|noclass
// picks the platform side on the class path: the full test QelAd, an older
// one without getVerName/sendCollection/backButton, or none at all.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "android/AppEntry.h"
#include "android/JniPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Notifications.h"
#include "engine/scene/Director.h"
#include "game/net/Platform.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;
std::mutex g_vmTextMutex;
std::string g_vmText;  // everything the VM printed (JNI check warnings)

const char* kClassDir = KF_JNI_TEST_CLASSES;

jint JNICALL captureVmOutput(FILE*, const char* fmt, va_list args)
{
    char buf[2048];
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    std::lock_guard lock(g_vmTextMutex);
    g_vmText += buf;
    std::fputs(buf, stderr);
    return n;
}

jclass testClass(const char* name)
{
    jclass cls = g_env->FindClass(name);
    if (!cls) g_env->ExceptionClear();
    return cls;
}

// Static fields of the test QelAd.
void setString(const char* field, const std::u16string* value)
{
    jclass cls = testClass("com/vostrelin/qel/QelAd");
    ASSERT_NE(cls, nullptr);
    jfieldID id = g_env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    ASSERT_NE(id, nullptr);
    jstring s = value ? g_env->NewString(reinterpret_cast<const jchar*>(value->data()),
                                         static_cast<jsize>(value->size()))
                      : nullptr;
    g_env->SetStaticObjectField(cls, id, s);
}

std::u16string getString(const char* field)
{
    jclass cls = testClass("com/vostrelin/qel/QelAd");
    jfieldID id = g_env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    auto s = static_cast<jstring>(g_env->GetStaticObjectField(cls, id));
    if (!s) return u"<null>";
    std::u16string out(static_cast<size_t>(g_env->GetStringLength(s)), u'\0');
    g_env->GetStringRegion(s, 0, static_cast<jsize>(out.size()), reinterpret_cast<jchar*>(out.data()));
    return out;
}

int getInt(const char* field)
{
    jclass cls = testClass("com/vostrelin/qel/QelAd");
    return g_env->GetStaticIntField(cls, g_env->GetStaticFieldID(cls, field, "I"));
}

void setBool(const char* field, bool value)
{
    jclass cls = testClass("com/vostrelin/qel/QelAd");
    g_env->SetStaticBooleanField(cls, g_env->GetStaticFieldID(cls, field, "Z"), value);
}

// Captures the engine log for the fixture's lifetime.
class JniTest : public testing::Test {
protected:
    // Each case's local references live in a frame of its own, so the VM's
    // JNI checks see no overflow on this never-returning native thread.
    void SetUp() override
    {
        ASSERT_EQ(g_env->PushLocalFrame(512), JNI_OK);
        previous_ = kf::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override
    {
        kf::setLogSink(previous_);
        EXPECT_FALSE(g_env->ExceptionCheck()) << "a Java exception was left pending";
        g_env->ExceptionClear();
        g_env->PopLocalFrame(nullptr);
    }
    int count(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
    std::vector<std::string> lines;

private:
    kf::LogSink previous_;
};

using Getter = std::string (Platform::*)();
struct GetterCase {
    const char* name;
    Getter get;
};
const GetterCase kGetters[] = {
    {"getMyUUID", &Platform::getMyUUID},     {"getVercode", &Platform::getVercode},
    {"getMMChannel", &Platform::getMMChannel}, {"getNickName", &Platform::getNickName},
    {"getUserId", &Platform::getUserId},     {"getVerName", &Platform::getVerName},
};

std::string call(Getter get)
{
    return (Platform::current().*get)();
}

}  // namespace

// ---- every mode ----

TEST_F(JniTest, LibraryLoadReportsJni14AndMakesTheJniPlatformCurrent)
{
    EXPECT_NE(dynamic_cast<JniPlatform*>(&Platform::current()), nullptr);
    EXPECT_EQ(JNI_OnLoad(g_vm, nullptr), 0x00010004);
    EXPECT_NE(dynamic_cast<JniPlatform*>(&Platform::current()), nullptr);
}

TEST_F(JniTest, UpdateTextFromAnotherJavaThreadReachesTheMailbox)
{
    std::string drained;
    while (Platform::takePostedUpdateText(drained)) {
    }
    jclass host = testClass("com/vostrelin/qel/TestHost");
    ASSERT_NE(host, nullptr);
    jmethodID run = g_env->GetStaticMethodID(host, "updateFromThread", "(Ljava/lang/String;)Z");
    std::u16string text = u"Version 2 \u00e9t\u00e9 \U0001F389";
    jstring s = g_env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    EXPECT_TRUE(g_env->CallStaticBooleanMethod(host, run, s));
    ASSERT_FALSE(g_env->ExceptionCheck());

    EXPECT_TRUE(Platform::hasPosted());
    std::string got;
    ASSERT_TRUE(Platform::takePostedUpdateText(got));
    EXPECT_EQ(got, "Version 2 \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\x89");
    EXPECT_FALSE(Platform::takePostedUpdateText(got));
}

namespace {
int g_launches = 0, g_restores = 0, g_lastWidth = 0, g_lastHeight = 0;
kf::Size g_frameAtLaunch;
}

TEST_F(JniTest, RendererInitStartsTheApplicationOnceThenRestores)
{
    int foregrounds = 0;
    kf::Ref<kf::Object> observer = kf::adoptRef(new kf::Object);
    kf::NotificationCenter::getInstance()->addObserver(
        observer.get(), kf::Callback<kf::Object*>::fromFunction([&](kf::Object*) { ++foregrounds; }),
        "event_come_to_foreground");
    setAppHooks({[](int w, int h) {
                     ++g_launches, g_lastWidth = w, g_lastHeight = h;
                     g_frameAtLaunch = kf::Director::getInstance()->getFrameSize();
                 },
                 [](int w, int h) { ++g_restores, g_lastWidth = w, g_lastHeight = h; }});
    jclass renderer = testClass("com/vostrelin/qel/QelRenderer");
    ASSERT_NE(renderer, nullptr);
    jmethodID init = g_env->GetStaticMethodID(renderer, "nativeInit", "(II)V");
    auto surface = [&](int w, int h) {
        g_env->CallStaticVoidMethod(renderer, init, w, h);
        ASSERT_FALSE(g_env->ExceptionCheck());
    };
    surface(1280, 720);
    EXPECT_EQ(g_launches, 1);
    EXPECT_EQ(g_restores, 0);
    EXPECT_EQ(g_lastWidth, 1280);
    EXPECT_EQ(g_lastHeight, 720);
    EXPECT_EQ(g_frameAtLaunch, kf::Size(1280, 720));
    EXPECT_EQ(foregrounds, 0);
    surface(720, 1280);
    surface(1920, 1080);
    EXPECT_EQ(g_launches, 1);
    EXPECT_EQ(g_restores, 2);
    EXPECT_EQ(g_lastWidth, 1920);
    EXPECT_EQ(foregrounds, 2);
    kf::NotificationCenter::getInstance()->removeAllObservers(observer.get());
    setAppHooks({});
}

// The library's own hooks: the launch runs the application object's start,
// a later surface refits the viewport. Two surfaces, so the second one is a
// restore however this case is run.
TEST_F(JniTest, RendererInitThroughTheLibrarysHooksLaunchesAndRefitsTheViewport)
{
    const AppHooks app = applicationHooks();
    EXPECT_EQ(JNI_OnLoad(g_vm, nullptr), 0x00010004);
    EXPECT_EQ(appHooks().launch, app.launch);
    EXPECT_EQ(appHooks().restore, app.restore);
    EXPECT_EQ(appHooks().background, app.background);
    EXPECT_EQ(appHooks().foreground, app.foreground);

    kf::Director* director = kf::Director::getInstance();
    director->setDesignResolutionSize(kf::Size(320, 240));
    director->setAnimationInterval(0.5f);
    app.launch(1280, 720);
    EXPECT_EQ(director->getWinSize(), kf::Size(800, 480));
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_NE(director->getRunningScene(), nullptr);

    jclass renderer = testClass("com/vostrelin/qel/QelRenderer");
    ASSERT_NE(renderer, nullptr);
    jmethodID init = g_env->GetStaticMethodID(renderer, "nativeInit", "(II)V");
    for (int width : {1024, 1920}) {
        g_env->CallStaticVoidMethod(renderer, init, width, width == 1920 ? 1080 : 600);
        ASSERT_FALSE(g_env->ExceptionCheck());
    }
    EXPECT_EQ(director->getFrameSize(), kf::Size(1920, 1080));
    EXPECT_FLOAT_EQ(director->getContentScale(), 2.25f);
    EXPECT_EQ(count("graphics context recreated at 1920x1080"), 1);
    setAppHooks({});
    director->reset();
}

// ---- the full platform side ----

TEST_F(JniTest, FullIdentityGettersAskAFreshInstanceEachTime)
{
    const std::pair<Getter, std::string> expected[] = {
        {&Platform::getMyUUID, "device-1234"}, {&Platform::getVercode, "100"},
        {&Platform::getMMChannel, "desktop"},  {&Platform::getUserId, "user-42"},
        {&Platform::getVerName, "2.3.4"},
    };
    for (const auto& [get, value] : expected) {
        int before = getInt("instanceCalls");
        EXPECT_EQ(call(get), value);
        EXPECT_EQ(getInt("instanceCalls"), before + 1);
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(JniTest, FullNicknameComesAsUtf8)
{
    // "Zoë 火🔥": two-, three- and four-byte characters.
    EXPECT_EQ(Platform::current().getNickName(), "Zo\xc3\xab \xe7\x81\xab\xf0\x9f\x94\xa5");
    std::u16string embeddedZero = u"ab\u0000cd";
    setString("nickName", &embeddedZero);
    EXPECT_EQ(Platform::current().getNickName(), "ab");
    std::u16string restore = u"Zo\u00eb \u706b\U0001F525";
    setString("nickName", &restore);
}

TEST_F(JniTest, FullEmptyNullAndThrowingResultsGiveEmptyText)
{
    std::u16string empty;
    setString("channel", &empty);
    EXPECT_EQ(Platform::current().getMMChannel(), "");
    setString("verName", &empty);
    EXPECT_EQ(Platform::current().getVerName(), "");  // empty text, not the missing-method "0.1.0"
    setString("uuid", nullptr);
    EXPECT_EQ(Platform::current().getMyUUID(), "");

    setBool("throwInUserId", true);
    EXPECT_EQ(Platform::current().getUserId(), "");
    EXPECT_FALSE(g_env->ExceptionCheck());
    setBool("throwInUserId", false);
    EXPECT_EQ(Platform::current().getUserId(), "user-42");

    setBool("nullInstance", true);
    for (const auto& g : kGetters) EXPECT_EQ(call(g.get), "") << g.name;
    int before = getInt("collections");
    Platform::current().sendCollection(5, "1", "1", "0");
    EXPECT_EQ(getInt("collections"), before);
    setBool("nullInstance", false);

    std::u16string values[] = {u"device-1234", u"desktop", u"2.3.4"};
    setString("uuid", &values[0]);
    setString("channel", &values[1]);
    setString("verName", &values[2]);
}

TEST_F(JniTest, FullSendCollectionPassesItsFourValuesAndLogs)
{
    int before = getInt("collections");
    Platform::current().sendCollection(5, "1", "3", "0");
    EXPECT_EQ(getInt("collections"), before + 1);
    EXPECT_EQ(getInt("lastMode"), 5);
    EXPECT_EQ(getString("lastId"), u"1");
    EXPECT_EQ(getString("lastMessage"), u"3");
    EXPECT_EQ(getString("lastFlag"), u"0");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the mode is 5, the id is 1, message 3,flag 0");
    EXPECT_EQ(lines[1], "request request ");

    // Texts beyond ASCII arrive whole; a malformed byte becomes U+FFFD.
    Platform::current().sendCollection(7, "coins", "Zo\xc3\xab\xf0\x9f\x94\xa5", "12\xff");
    EXPECT_EQ(getInt("lastMode"), 7);
    EXPECT_EQ(getString("lastId"), u"coins");
    EXPECT_EQ(getString("lastMessage"), u"Zo\u00eb\U0001F525");
    EXPECT_EQ(getString("lastFlag"), u"12\ufffd");
}

TEST_F(JniTest, FullBackButtonReachesThePlatform)
{
    int before = getInt("backPresses");
    Platform::current().backButton();
    EXPECT_EQ(getInt("backPresses"), before + 1);
    EXPECT_EQ(lines, std::vector<std::string>{"the showMessage method is exits"});
}

TEST_F(JniTest, FullSettersFromAnotherJavaThreadStoreTheirText)
{
    std::string drained;
    while (Platform::takePostedNickName(drained) || Platform::takePostedUpdateText(drained)) {
    }
    EXPECT_FALSE(Platform::hasPosted());

    jclass cls = testClass("com/vostrelin/qel/QelAd");
    jmethodID set = g_env->GetStaticMethodID(cls, "setFromThread", "(Ljava/lang/String;Ljava/lang/String;)I");
    ASSERT_NE(set, nullptr);
    std::u16string nick = u"\u30ab\u30a4 \U0001F600";
    jstring jnick = g_env->NewString(reinterpret_cast<const jchar*>(nick.data()), static_cast<jsize>(nick.size()));
    jstring jupdate = g_env->NewStringUTF("new version ready");
    EXPECT_EQ(g_env->CallStaticIntMethod(cls, set, jnick, jupdate), 0);  // natvieSetVersionType gives 0
    ASSERT_FALSE(g_env->ExceptionCheck());

    EXPECT_TRUE(Platform::hasPosted());
    std::string got;
    ASSERT_TRUE(Platform::takePostedNickName(got));
    EXPECT_EQ(got, "\xe3\x82\xab\xe3\x82\xa4 \xf0\x9f\x98\x80");
    EXPECT_TRUE(Platform::hasPosted());  // the update text is still waiting
    ASSERT_TRUE(Platform::takePostedUpdateText(got));
    EXPECT_EQ(got, "new version ready");
    EXPECT_FALSE(Platform::hasPosted());
    EXPECT_FALSE(Platform::takePostedNickName(got));
}

TEST_F(JniTest, FullCallsFromAThreadTheVmDoesNotKnowAttachIt)
{
    std::string uuid;
    std::thread worker([&] {
        uuid = Platform::current().getMyUUID();
        g_vm->DetachCurrentThread();
    });
    worker.join();
    EXPECT_EQ(uuid, "device-1234");
}

// ---- an older platform side without some methods ----

TEST_F(JniTest, OlderMissingVerNameGives010)
{
    EXPECT_EQ(Platform::current().getVerName(), "0.1.0");
    EXPECT_EQ(Platform::current().getMyUUID(), "old-device");
    EXPECT_EQ(Platform::current().getUserId(), "");
    EXPECT_TRUE(lines.empty());
}

TEST_F(JniTest, OlderMissingEventAndBackMethodsDoNothing)
{
    Platform::current().sendCollection(6, "2", "17", "250");
    EXPECT_EQ(lines, std::vector<std::string>{"the mode is 6, the id is 2, message 17,flag 250"});
    lines.clear();
    Platform::current().backButton();
    EXPECT_EQ(lines, std::vector<std::string>{"the showMessage method is exits"});
}

// ---- no platform side at all ----

TEST_F(JniTest, NoClassEveryGetterIsEmptyAndLogs)
{
    for (const auto& g : kGetters) {
        lines.clear();
        EXPECT_EQ(call(g.get), "") << g.name;
        EXPECT_EQ(lines, std::vector<std::string>{"the showMessage method is not exits"}) << g.name;
    }
}

TEST_F(JniTest, NoClassEventsAndBackKeyAreDroppedAfterTheLogLine)
{
    Platform::current().sendCollection(5, "2", "4", "0");
    EXPECT_EQ(lines, (std::vector<std::string>{"the mode is 5, the id is 2, message 4,flag 0",
                                               "the showMessage method is not exits"}));
    lines.clear();
    Platform::current().backButton();
    EXPECT_EQ(lines, std::vector<std::string>{"the showMessage method is not exits"});
}

// Runs last in every mode (gtest keeps the order of definition).
TEST_F(JniTest, ZzTheVmSawNoJniMisuse)
{
    std::lock_guard lock(g_vmTextMutex);
    EXPECT_EQ(g_vmText.find("WARNING"), std::string::npos) << g_vmText;
    EXPECT_EQ(g_vmText.find("FATAL"), std::string::npos) << g_vmText;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    std::string dir = kClassDir;
    std::string classPath = dir + "/common";
    std::string filter = "*LibraryLoad*:*UpdateText*:*RendererInit*:*ZzTheVm*:";
    if (mode == "full") {
        classPath += ":" + dir + "/full";
        filter += "*.Full*";
    } else if (mode == "nover") {
        classPath += ":" + dir + "/nover";
        filter += "*.Older*";
    } else if (mode == "noclass") {
        filter += "*.NoClass*";
    } else {
        std::fprintf(stderr, "usage: %s full|nover|noclass\n", argv[0]);
        return 2;
    }
    if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, filter);

    std::string classPathOption = "-Djava.class.path=" + classPath;
    JavaVMOption options[] = {
        {const_cast<char*>(classPathOption.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureVmOutput)},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_env), &args) != JNI_OK) {
        std::fprintf(stderr, "cannot create the Java VM\n");
        return 1;
    }
    jclass host = testClass("com/vostrelin/qel/TestHost");
    jmethodID load = host ? g_env->GetStaticMethodID(host, "load", "(Ljava/lang/String;)V") : nullptr;
    if (!load) {
        std::fprintf(stderr, "no TestHost class under %s\n", classPath.c_str());
        return 1;
    }
    g_env->CallStaticVoidMethod(host, load, g_env->NewStringUTF(KF_JNI_LIBRARY));
    if (g_env->ExceptionCheck()) {
        g_env->ExceptionDescribe();
        return 1;
    }
    return RUN_ALL_TESTS();
}
