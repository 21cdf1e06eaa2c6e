// The JNI platform against a real Java VM. The program hosts the VM itself
// (JNI_CreateJavaVM) and loads libkeepfire_jni through a Java class, as the
// application does, so the exported natives bind by their names and
// JNI_OnLoad runs. The test links the same library, so Platform::current()
// below is the one JNI_OnLoad installed.
//
//   test_jni full|nover|noclass|launch
// picks the platform side on the class path: the full test QelAd, an older
// one without getVerName/sendCollection/backButton, or none at all; launch
// has the full one and runs the whole application from the Java side
// (TestSurface) on an EGL pbuffer, nativeInit its first call to the host.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "android/AppEntry.h"
#include "android/JniPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Notifications.h"
#include "engine/platform/FileUtils.h"
#include "engine/input/Touch.h"
#include "engine/media/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "game/net/Platform.h"
#include "game/state/Data.h"
#include "tests/gles/EglSurface.h"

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

// A static method of the Java side's stand-in (TestSurface), with its
// arguments; fails the test on a Java exception.
void surface(const char* method, const char* signature, std::initializer_list<jvalue> args = {})
{
    jclass cls = testClass("com/vostrelin/qel/TestSurface");
    ASSERT_NE(cls, nullptr);
    jmethodID id = g_env->GetStaticMethodID(cls, method, signature);
    ASSERT_NE(id, nullptr) << method;
    std::vector<jvalue> values(args);
    g_env->CallStaticVoidMethodA(cls, id, values.data());
    if (g_env->ExceptionCheck()) {
        g_env->ExceptionDescribe();
        FAIL() << method << " threw";
    }
}
jvalue jint_(int v)
{
    jvalue j;
    j.i = v;
    return j;
}
jvalue jlong_(long long v)
{
    jvalue j;
    j.j = jlong(v);
    return j;
}
jvalue jfloat_(float v)
{
    jvalue j;
    j.f = v;
    return j;
}
jvalue jobject_(jobject v)
{
    jvalue j;
    j.l = v;
    return j;
}
void frames(int count, long long nanosApart)
{
    surface("frames", "(IJ)V", {jint_(count), jlong_(nanosApart)});
}
void tap(float x, float y)
{
    surface("tap", "(FF)V", {jfloat_(x), jfloat_(y)});
}
void newSurface(int w, int h)
{
    surface("surfaceCreated", "()V");
    surface("surfaceChanged", "(II)V", {jint_(w), jint_(h)});
}
jintArray ints(std::initializer_list<int> v)
{
    jintArray a = g_env->NewIntArray(jsize(v.size()));
    std::vector<jint> data(v.begin(), v.end());
    g_env->SetIntArrayRegion(a, 0, jsize(data.size()), data.data());
    return a;
}
jfloatArray floats(std::initializer_list<float> v)
{
    jfloatArray a = g_env->NewFloatArray(jsize(v.size()));
    std::vector<jfloat> data(v.begin(), v.end());
    g_env->SetFloatArrayRegion(a, 0, jsize(data.size()), data.data());
    return a;
}

constexpr long long k60Hz = 16666667, k120Hz = 8333333;

// What the surface shows: RGBA rows bottom up, as GL reads them.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    // The pixel at (x, y) counted from the top left, as touches are.
    const uint8_t* at(int x, int y) const
    {
        return &px[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
    }
    bool white(int x, int y) const { return at(x, y)[0] == 255 && at(x, y)[1] == 255 && at(x, y)[2] == 255; }
    bool black(int x, int y) const { return at(x, y)[0] == 0 && at(x, y)[1] == 0 && at(x, y)[2] == 0; }
    // Share of pixels that differ from `other`'s.
    double changed(const Screen& other) const
    {
        size_t n = 0;
        for (size_t i = 0; i < px.size() && i < other.px.size(); i += 4)
            n += std::memcmp(&px[i], &other.px[i], 3) != 0;
        return px.empty() ? 0 : double(n) / double(px.size() / 4);
    }
};
Screen screen(int w, int h)
{
    Screen s{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s.px.data());
    return s;
}

// A touch handler that keeps what reaches it.
class Fingers : public kf::TouchHandler {
public:
    struct Event {
        std::string what;
        int id;
        kf::Vec2 at;
    };
    bool onTouchBegan(kf::Touch* t) override { return add("began", t), true; }
    void onTouchMoved(kf::Touch* t) override { add("moved", t); }
    void onTouchEnded(kf::Touch* t) override { add("ended", t); }
    void onTouchCancelled(kf::Touch* t) override { add("cancelled", t); }
    std::vector<Event> events;

private:
    void add(const char* what, kf::Touch* t) { events.push_back({what, t->getId(), t->getLocation()}); }
};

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

// Before the first nativeInit (in every mode but launch, this runs before the
// RendererInit cases below): each entry logs once and does nothing else.
TEST_F(JniTest, EntriesBeforeTheLaunchOnlyLogOnce)
{
    kf::Director* director = kf::Director::getInstance();
    const unsigned long frameCount = director->getFrameCount();
    for (int round = 0; round < 2; ++round) {
        frames(2, k60Hz);
        tap(100, 100);
        surface("move", "([I[F[F)V", {jobject_(ints({0})), jobject_(floats({1})), jobject_(floats({2}))});
        surface("cancel", "([I[F[F)V", {jobject_(ints({0})), jobject_(floats({1})), jobject_(floats({2}))});
        surface("backKey", "()V");
        surface("pause", "()V");
        surface("resume", "()V");
        surface("surfaceChanged", "(II)V", {jint_(640), jint_(480)});
        surface("quit", "()V");
    }
    for (const char* entry :
         {"nativeRender", "nativeTouchBegin", "nativeTouchEnd", "nativeTouchMove", "nativeTouchCancel",
          "nativeBackKey", "nativePause", "nativeResume", "nativeSurfaceChanged", "nativeQuit"})
        EXPECT_EQ(count(std::string(entry) + ": the application has not started, ignored"), 1) << entry;
    EXPECT_EQ(lines.size(), 10u) << testing::PrintToString(lines);
    EXPECT_EQ(director->getFrameCount(), frameCount);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(director->isPaused());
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
    // The game starts only with its configuration at hand.
    kf::FileUtils::getInstance()->setSearchPaths({KF_SOURCE_ASSETS});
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
    kf::FileUtils::getInstance()->setSearchPaths({});
}

// ---- the full platform side ----

// The host is running (the cases above launched it): touches in surface
// pixels arrive in design points by finger, through the viewport of the
// surface's size; pausing cancels the fingers still down and drops input.
TEST_F(JniTest, FullFingersArriveInDesignPointsByIdAndPauseCancelsThem)
{
    kf::Director* director = kf::Director::getInstance();
    director->reset();
    surface("surfaceChanged", "(II)V", {jint_(1280), jint_(720)});  // 1.5 points a pixel, 40-pixel bars
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    director->runWithScene(scene);
    Fingers fingers;
    director->getTouchDispatcher()->addTargetedHandler(&fingers, scene.get(), 0, false);

    surface("down", "(IFF)V", {jint_(3), jfloat_(640), jfloat_(360)});
    surface("down", "(IFF)V", {jint_(7), jfloat_(40), jfloat_(0)});
    surface("move", "([I[F[F)V",
            {jobject_(ints({3, 7})), jobject_(floats({1240, 190})), jobject_(floats({720, 60}))});
    surface("move", "([I[F[F)V",
            {jobject_(ints({9})), jobject_(floats({5})), jobject_(floats({5}))});  // never began
    surface("move", "([I[F[F)V",
            {jobject_(ints({3, 7})), jobject_(floats({640})), jobject_(floats({360, 1}))});
    surface("up", "(IFF)V", {jint_(3), jfloat_(340), jfloat_(210)});
    const std::vector<std::tuple<std::string, int, kf::Vec2>> expected = {
        {"began", 3, {400, 240}}, {"began", 7, {0, 480}},   {"moved", 3, {800, 0}},
        {"moved", 7, {100, 440}}, {"moved", 3, {400, 240}}, {"ended", 3, {200, 340}},
    };
    ASSERT_EQ(fingers.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fingers.events[i].what, std::get<0>(expected[i])) << i;
        EXPECT_EQ(fingers.events[i].id, std::get<1>(expected[i])) << i;
        EXPECT_NEAR(fingers.events[i].at.x, std::get<2>(expected[i]).x, 1e-3) << i;
        EXPECT_NEAR(fingers.events[i].at.y, std::get<2>(expected[i]).y, 1e-3) << i;
    }
    EXPECT_EQ(count("touch arrays of different lengths (2 ids, 1 x, 2 y): 1 fingers taken"), 1);

    // Finger 7 is still down when the app leaves: cancelled where it was.
    fingers.events.clear();
    surface("pause", "()V");
    ASSERT_EQ(fingers.events.size(), 1u);
    EXPECT_EQ(fingers.events[0].what, "cancelled");
    EXPECT_EQ(fingers.events[0].id, 7);
    EXPECT_NEAR(fingers.events[0].at.y, 440, 1e-3);
    tap(640, 360);
    surface("up", "(IFF)V", {jint_(7), jfloat_(40), jfloat_(0)});
    EXPECT_EQ(fingers.events.size(), 1u);
    EXPECT_EQ(count("nativeTouchBegin: the application is in the background, ignored"), 1);
    surface("resume", "()V");
    tap(640, 360);
    EXPECT_EQ(fingers.events.size(), 3u);
    director->getTouchDispatcher()->removeHandler(&fingers);
    director->reset();
}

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

// ---- the whole application, driven from the Java side ----

TEST_F(JniTest, LaunchRunsTheGameFromTheJavaSide)
{
    kf::Director* director = kf::Director::getInstance();
    Data* data = Data::getInstance();
    char dirTemplate[] = "/tmp/kf-jni-launch-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate, files = dir + "/files";
    int foregrounds = 0;
    kf::Ref<kf::Object> observer = kf::adoptRef(new kf::Object);
    kf::NotificationCenter::getInstance()->addObserver(
        observer.get(), kf::Callback<kf::Object*>::fromFunction([&](kf::Object*) { ++foregrounds; }),
        "event_come_to_foreground");

    // Activity.onCreate hands over the assets and the files directory.
    jobjectArray assets = g_env->NewObjectArray(2, g_env->FindClass("java/lang/String"), nullptr);
    g_env->SetObjectArrayElement(assets, 0, g_env->NewStringUTF(KF_GENERATED_ASSETS));
    g_env->SetObjectArrayElement(assets, 1, g_env->NewStringUTF(KF_SOURCE_ASSETS));
    surface("create", "([Ljava/lang/String;Ljava/lang/String;)V",
            {jobject_(assets), jobject_(g_env->NewStringUTF(files.c_str()))});
    EXPECT_EQ(count("assets from " KF_GENERATED_ASSETS ", writable directory " + files), 1);

    // The first surface: the game starts on a 1280 x 720 phone screen.
    ASSERT_TRUE(kf::test::EglSurface::makeCurrent(1280, 720)) << kf::test::EglSurface::problem();
    newSurface(1280, 720);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("drawing with OpenGL ES", 0) == 0; }),
              1)
        << testing::PrintToString(lines);
    EXPECT_EQ(director->getWinSize(), kf::Size(800, 480));

    // 200 frames of a 120 Hz display are 1.66 s: still the splash, and no
    // file of the game has been read.
    frames(200, k120Hz);
    EXPECT_NEAR(director->getTotalTime(), 199.0 / 120, 1e-4);
    EXPECT_EQ(count("init global Data111111"), 0);
    const Screen splash = screen(1280, 720);
    EXPECT_TRUE(splash.white(70, 690));  // design point (20, 20): the splash's white
    EXPECT_TRUE(splash.black(20, 360));  // the bar left of the design area
    EXPECT_TRUE(splash.black(1260, 360));

    // A tap on the splash, in pixels: the Start menu's first frame loads the
    // game's files and plays the menu's music.
    tap(900, 500);
    frames(1, k60Hz);
    auto firstLoad = std::find(lines.begin(), lines.end(), "init Query Data");
    EXPECT_NE(firstLoad, lines.end());
    EXPECT_NE(std::find(firstLoad, lines.end(), "init global Data111111"), lines.end());
    EXPECT_NE(std::find(firstLoad, lines.end(), "init save Data"), lines.end());
    const Screen start = screen(1280, 720);
    EXPECT_GT(start.changed(splash), 0.5);
    EXPECT_TRUE(start.black(20, 360));
    EXPECT_TRUE(kf::Audio::getInstance()->isMusicPlaying());

    // The first visit's cartoon: a tap once each panel has slid in; the third
    // records it as seen and saves into the files directory.
    for (int i = 0; i < 3; ++i) {
        frames(40, k60Hz);
        tap(640, 360);
    }
    EXPECT_EQ(data->cartoonSeen, 1);
    EXPECT_TRUE(std::filesystem::exists(files + "/rec.qel"));

    // The back key goes to the platform side's backButton.
    const int backPresses = getInt("backPresses");
    surface("backKey", "()V");
    EXPECT_EQ(getInt("backPresses"), backPresses + 1);
    EXPECT_EQ(count("the showMessage method is exits"), 1);

    // Pause: the loop and the music stop; frames drawn meanwhile show the
    // same picture and change nothing; touches and the back key are dropped.
    frames(1, k60Hz);
    surface("pause", "()V");
    EXPECT_TRUE(director->isPaused());
    EXPECT_TRUE(kf::Audio::getInstance()->isMusicPaused());
    const double pausedAt = director->getTotalTime();
    frames(1, k60Hz);
    const Screen paused = screen(1280, 720);
    frames(30, k60Hz);
    EXPECT_EQ(director->getTotalTime(), pausedAt);
    EXPECT_EQ(screen(1280, 720).changed(paused), 0);
    int posted = 0;  // work handed over meanwhile (an HTTP reply) waits too
    director->post([&posted] { ++posted; });
    frames(2, k60Hz);
    EXPECT_EQ(posted, 0);
    const bool musicOn = data->musicOn;
    tap(1222, 74);
    surface("backKey", "()V");
    EXPECT_EQ(getInt("backPresses"), backPresses + 1);
    EXPECT_EQ(count("nativeTouchBegin: the application is in the background, ignored"), 1);
    EXPECT_EQ(count("nativeBackKey: the application is in the background, ignored"), 1);

    // Android dropped the context meanwhile: a second nativeInit, with a new
    // one. The pictures come back: the same frame again.
    kf::test::EglSurface::loseContext();
    ASSERT_TRUE(kf::test::EglSurface::makeCurrent(1280, 720));
    newSurface(1280, 720);
    EXPECT_EQ(count("graphics context recreated at 1280x720"), 1);
    EXPECT_EQ(foregrounds, 1);
    frames(1, k60Hz);
    EXPECT_EQ(screen(1280, 720).changed(paused), 0);
    EXPECT_EQ(director->getTotalTime(), pausedAt);

    // Resume: the time away is not game time; then the game runs on at the
    // display's pace, and a stall of a second steps 0.05 s.
    surface("idle", "(J)V", {jlong_(5000000000LL)});
    surface("resume", "()V");
    EXPECT_FALSE(director->isPaused());
    EXPECT_TRUE(kf::Audio::getInstance()->isMusicPlaying());
    frames(1, k60Hz);
    EXPECT_EQ(director->getTotalTime(), pausedAt);
    EXPECT_EQ(posted, 1);
    frames(60, k60Hz);
    EXPECT_NEAR(director->getTotalTime(), pausedAt + 60.0 / 60, 1e-4);
    frames(1, 1000000000LL);
    EXPECT_NEAR(director->getTotalTime(), pausedAt + 1.05, 1e-4);
    // A short trip away, the context kept.
    surface("pause", "()V");
    surface("idle", "(J)V", {jlong_(3000000000LL)});
    surface("resume", "()V");
    frames(2, k60Hz);
    EXPECT_NEAR(director->getTotalTime(), pausedAt + 1.05 + 1.0 / 60, 1e-4);

    // A new surface size (same context): the design area fits again, 1.6
    // pixels a point with 16-pixel bars above and below, and a tap on the
    // music switch at design point (764, 444) finds it.
    ASSERT_TRUE(kf::test::EglSurface::makeCurrent(1280, 800));
    surface("surfaceChanged", "(II)V", {jint_(1280), jint_(800)});
    frames(1, k60Hz);
    const Screen taller = screen(1280, 800);
    EXPECT_TRUE(taller.black(640, 8));
    EXPECT_TRUE(taller.black(640, 792));
    EXPECT_FALSE(taller.black(640, 400));
    EXPECT_EQ(data->musicOn, musicOn);
    tap(1222.4f, 73.6f);
    frames(1, k60Hz);
    EXPECT_EQ(data->musicOn, !musicOn);

    // The activity finishes: the game ends, and every entry after it only
    // logs once.
    surface("quit", "()V");
    EXPECT_EQ(count("the application has ended"), 1);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    const unsigned long frameCount = director->getFrameCount();
    for (int round = 0; round < 2; ++round) {
        frames(1, k60Hz);
        tap(640, 360);
        newSurface(1280, 720);
    }
    EXPECT_EQ(director->getFrameCount(), frameCount);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    for (const char* entry : {"nativeRender", "nativeTouchBegin", "nativeTouchEnd", "nativeInit"})
        EXPECT_EQ(count(std::string(entry) + ": the application has ended, ignored"), 1) << entry;
    kf::NotificationCenter::getInstance()->removeAllObservers(observer.get());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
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
    std::string filter = "*LibraryLoad*:*UpdateText*:*EntriesBefore*:*RendererInit*:*ZzTheVm*:";
    if (mode == "launch") {
        // nativeInit is the first call to the host here.
        classPath += ":" + dir + "/full";
        filter = "*.Launch*:*ZzTheVm*";
    } else if (mode == "full") {
        classPath += ":" + dir + "/full";
        filter += "*.Full*";
    } else if (mode == "nover") {
        classPath += ":" + dir + "/nover";
        filter += "*.Older*";
    } else if (mode == "noclass") {
        filter += "*.NoClass*";
    } else {
        std::fprintf(stderr, "usage: %s full|nover|noclass|launch\n", argv[0]);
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
