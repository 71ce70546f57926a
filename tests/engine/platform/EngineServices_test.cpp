/*
 * Checks services the engine offers to a program: settings stored in a file, notifications by
 * name, the application's life cycle and the renderer's record of calls. Settings tests write
 * through one instance and then read through another or look at the file itself. The notification
 * center, Director and FileUtils are shared by the whole process, so tests that change them clear
 * or restore them before they end.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/base/NotificationCenter.h"
#include "engine/base/StoredSettings.h"
#include "engine/platform/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "support/TempDir.h"

using engine::StoredSettings;

namespace {

TEST(StoredSettings, ValuesSurviveANewInstanceOnTheSameFile) {
    qntest::TempDir dir;
    // The folder "sub" is not there yet; the first set() has to create it.
    const std::string path = dir.path() + "/sub/settings.txt";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "value"},
        {"empty", ""},
        {"a=b", "c=d"},
        {"lines", "one\ntwo\r\nthree"},
        {"back\\slash", "ends with \\"},
        {"\xc4\xe3\xba\xc3", "\xca\xc0\xbd\xe7"},  // GBK bytes stay bytes
        {std::string("nul\0in", 6), std::string("\0", 1)},
    };
    {
        // This instance is gone before the next one opens the file, so what is read back can come
        // only from disk.
        StoredSettings settings(path);
        for (const auto& [k, v] : cases) EXPECT_TRUE(settings.set(k, v));
    }
    StoredSettings again(path);
    // An unescaped newline or '=' would split or merge entries; the count shows that each pair
    // stayed one entry.
    EXPECT_EQ(again.all().size(), cases.size());
    for (const auto& [k, v] : cases) {
        EXPECT_TRUE(again.has(k)) << k;
        EXPECT_EQ(again.get(k), v) << k;
    }
    // get() gives an empty string for a missing key as well as for the stored key "empty"; has()
    // is what tells them apart.
    EXPECT_EQ(again.get("absent"), "");
    EXPECT_FALSE(again.has("absent"));
}

TEST(StoredSettings, EverySetIsOnDiskAtOnceAndReplacesTheOldValue) {
    qntest::TempDir dir;
    StoredSettings settings(dir.path() + "/settings.txt");
    settings.set("k", "1");
    settings.set("k", "2");
    // The file holds one line per key, so the second set() replaces the line "k=1" and does not
    // append to it.
    EXPECT_EQ(dir.readFile("settings.txt"), "k=2\n");
    settings.remove("k");
    EXPECT_EQ(dir.readFile("settings.txt"), "");
}

TEST(StoredSettings, TornOrForeignLinesAreSkipped) {
    // The blank line and the one without '=' give no entry. The last line counts even without its
    // newline, and its lone backslash, which escapes nothing, is kept as it stands.
    auto values = StoredSettings::decode("good=1\n\nno separator\nlast=torn\\");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values["good"], "1");
    EXPECT_EQ(values["last"], "torn\\");
}

TEST(StoredSettings, AnUnwritableFileFailsTheSetAndKeepsWhatWasStored) {
    qntest::TempDir dir;
    // A plain file where a folder is needed makes the write fail for any user, root included,
    // which permission bits would not do.
    dir.writeFile("blocker", "a file, not a folder");
    StoredSettings settings(dir.path() + "/blocker/settings.txt");
    std::string why;
    EXPECT_FALSE(settings.set("k", "v", &why));
    EXPECT_EQ(why, "Not a directory");
    // The value must not stay in memory when it could not be written, or the program would see a
    // setting that is gone at the next start.
    EXPECT_EQ(settings.get("k"), "");
    EXPECT_FALSE(settings.has("k"));
}

TEST(StoredSettings, WithoutAFileTheSettingsStayInMemory) {
    StoredSettings settings("");
    EXPECT_TRUE(settings.set("k", "v"));
    EXPECT_EQ(settings.get("k"), "v");
}

TEST(StoredSettings, TheProgramsSettingsLiveInTheWritableDirectory) {
    qntest::TempDir first;
    qntest::TempDir second;
    auto& files = engine::FileUtils::getInstance();
    const std::string saved = files.getWritablePath();
    files.setWritablePath(first.path());
    StoredSettings::getInstance().set("where", "first");
    files.setWritablePath(second.path());
    // getInstance() has to follow the writable path: after the switch it shows the settings of the
    // second folder, which has none, and after switching back it finds "first" again.
    EXPECT_EQ(StoredSettings::getInstance().get("where"), "");
    files.setWritablePath(first.path());
    EXPECT_EQ(StoredSettings::getInstance().get("where"), "first");
    EXPECT_EQ(first.readFile(StoredSettings::kFileName), "where=first\n");
    files.setWritablePath(saved);
}

TEST(NotificationCenter, PostsReachObserversOfTheNameInOrder) {
    auto& center = engine::NotificationCenter::getInstance();
    // Cleared here and at the end: observers left by others would change the counts, and those
    // added below refer to local variables that die with the test.
    center.clear();
    std::vector<std::string> heard;
    // Only the addresses of these matter; they identify the observers for addObserver and
    // removeAllObservers.
    int a = 0, b = 0;
    center.addObserver(&a, "event_come_to_foreground", [&](const std::string& n) { heard.push_back("a:" + n); });
    center.addObserver(&b, "event_come_to_foreground", [&](const std::string& n) { heard.push_back("b:" + n); });
    center.addObserver(&b, "other", [&](const std::string& n) { heard.push_back("b:" + n); });
    EXPECT_EQ(center.postNotification("event_come_to_foreground"), 2u);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:event_come_to_foreground", "b:event_come_to_foreground"}));
    // Takes away both registrations of b, under either name, and leaves that of a.
    center.removeAllObservers(&b);
    heard.clear();
    EXPECT_EQ(center.postNotification("event_come_to_foreground"), 1u);
    EXPECT_EQ(center.postNotification("nobody"), 0u);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:event_come_to_foreground"}));
    // Posts are recorded even if nobody listens: two of the foreground event and one of "nobody"
    // make three.
    EXPECT_EQ(center.getPosted().size(), 3u);
    center.clear();
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    auto& center = engine::NotificationCenter::getInstance();
    center.clear();
    int first = 0, second = 0, calls = 0;
    center.addObserver(&first, "n", [&](const std::string&) {
        ++calls;
        // Runs in the middle of the post, before the turn of `second`. The center must cope with
        // its list changing under it and check that an observer is still registered before calling
        // it.
        center.removeAllObservers(&second);
    });
    center.addObserver(&second, "n", [&](const std::string&) { ++calls; });
    center.postNotification("n");
    EXPECT_EQ(calls, 1);
    center.clear();
}

// Writes down the callbacks in the order they come; launchResult decides what run() reports.
class RecordingApp : public engine::Application {
public:
    std::vector<std::string> events;
    bool launchResult = true;
    bool applicationDidFinishLaunching() override {
        events.push_back("launch");
        return launchResult;
    }
    void applicationDidEnterBackground() override { events.push_back("background"); }
    void applicationWillEnterForeground() override { events.push_back("foreground"); }
};

TEST(Application, LaunchesOnceAndIsTheInstanceWhileItLives) {
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
    {
        RecordingApp app;
        EXPECT_EQ(engine::Application::getInstance(), &app);
        EXPECT_TRUE(app.run());
        // The second run() reports success again without launching, so "launch" appears once in
        // the events.
        EXPECT_TRUE(app.run());
        engine::Application::getInstance()->applicationDidEnterBackground();
        engine::Application::getInstance()->applicationWillEnterForeground();
        EXPECT_EQ(app.events, (std::vector<std::string>{"launch", "background", "foreground"}));
    }
    // Destroying the app clears the instance, which leaves room for another one below.
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
    RecordingApp failing;
    failing.launchResult = false;
    EXPECT_FALSE(failing.run());
}

TEST(Renderer, RebuildCallsAreRecordedInOrder) {
    auto& director = engine::Director::getInstance();
    director.reset();
    auto& r = director.getRenderer();
    r.invalidateStateCache();
    r.reloadDefaultShaders();
    r.initDrawingPrimitives();
    r.reloadAllTextures();
    r.setGLDefaultValues();
    EXPECT_EQ(r.getCalls(), (std::vector<std::string>{"invalidateStateCache", "reloadDefaultShaders",
                                                      "initDrawingPrimitives", "reloadAllTextures",
                                                      "setGLDefaultValues"}));
    director.reset();
    // The reference was taken before the reset and is used after it, so reset() must empty this
    // renderer and not replace it with another.
    EXPECT_TRUE(r.getCalls().empty());
}

}  // namespace
