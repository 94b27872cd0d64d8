// Songs opened play: those named on the command line and those a second start
// hands over start the first of them as soon as it is listed, after the rows
// kept from the last run; a song already listed is played where it is, found
// by its bytes whatever folder and spelling named it; --enqueue only adds.

#include "gui_test_support.h"

#include "app/main_app.h"
#include "app/main_frame.h"
#include "app/single_instance.h"
#include "base/play_state.h"
#include "engine/saved_state.h"
#include "fixture_builder.h"

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<FixtureFolder> Files;
// "노래.ims" in EUC-KR: a name whose bytes are not UTF-8.
const char KoreanName[] = "\xB3\xEB\xB7\xA1.ims";

std::string Song(const std::string& name)
{
    return Files->path(name);
}

// The last run kept a.ims and the Korean song, a.ims played last; this start,
// made from a folder beside theirs, names the Korean song again and a new
// one, by relative paths spelled as people type them.
const bool StartedWithSongs = [] {
    useTestApp([] { return new MainApp; },
               [] {
                   // No single-instance socket for this start: it opens its own window.
                   unsetenv("XDG_RUNTIME_DIR");
                   Files = std::make_unique<FixtureFolder>();
                   setenv("XDG_STATE_HOME", Files->path("state").c_str(), 1);
                   if (mkdir(Files->path("more").c_str(), 0700) != 0)
                       ADD_FAILURE() << "no folder for more songs";
                   for (const std::string& name : std::vector<std::string>{"a.ims", KoreanName, "new.ims",
                                                                           "b.ims", "c.ims", "more/d.ims"})
                       writeBeatSong(*Files, name, 240, name);
                   SavedState kept;
                   kept.rows = {{Song("a.ims"), 120, "", "a.ims"}, {Song(KoreanName), 120, "", "korean"}};
                   kept.lastPlayed = 0;
                   std::string error;
                   if (!saveState(stateFolder(), kept, error))
                       ADD_FAILURE() << error;
                   if (mkdir(Files->path("elsewhere").c_str(), 0700) != 0 ||
                       chdir(Files->path("elsewhere").c_str()) != 0)
                       ADD_FAILURE() << "no folder to start from";
                   return std::vector<std::string>{std::string("../") + KoreanName, ".//..//x/../new.ims"};
               });
    return true;
}();

MainFrame* TheFrame()
{
    return dynamic_cast<MainFrame*>(wxTheApp->GetTopWindow());
}

std::vector<std::string> Listed(MainFrame* frame)
{
    std::vector<std::string> paths;
    for (int row = 0; row < frame->listCtrl->GetItemCount(); ++row)
        paths.push_back(frame->ItemPath(row));
    return paths;
}

bool Playing(int row)
{
    return CurrentItem == row && PlayState.load() != Idle;
}

// A second start as the program makes one: a process of its own, started in
// folder, naming songs relative to it. Whether it handed them over.
bool HandOverFrom(const std::string& folder, const std::vector<std::string>& arguments, bool enqueue)
{
    const pid_t second = fork();
    if (second == 0) {
        const bool handed = chdir(folder.c_str()) == 0 && handOverToRunningInstance(arguments, enqueue);
        _exit(handed ? 0 : 1);
    }
    int status = 0;
    const bool ended = second > 0 && waitFor([&] { return waitpid(second, &status, WNOHANG) == second; });
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OpenSongs, TheFirstSongOnTheCommandLinePlaysWhereItIsListedAfterTheKeptRows)
{
    MainFrame* frame = TheFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows() && Playing(1); }))
        << "the Korean song did not start";
    EXPECT_EQ(Listed(frame), (std::vector<std::string>{Song("a.ims"), Song(KoreanName), Song("new.ims")}))
        << "the kept rows stay first; the song listed already is not listed again";
    EXPECT_EQ(frame->FirstSelectedItem(), 1) << "the song that plays is shown, not the one played last";
    frame->StopSong();
}

// A second start's songs, sent over the socket a second start uses.
TEST(OpenSongs, ASecondStartsSongsPlayTheFirstUnlessEnqueued)
{
    MainFrame* frame = TheFrame();
    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
    ASSERT_EQ(frame->ItemPath(1), Song(KoreanName));
    frame->PlayItem(1);
    const std::string runtime = Files->path("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The program's own name: only the player takes part in handing over.
    wxTheApp->SetAppName("chorlet");
    ASSERT_FALSE(handOverToRunningInstance({}, false)) << "no other player runs: this one takes the lock";
    listenForLaterStarts(frame, frame->Playlist());
    const std::string folder = instanceFolder(runtime);

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool enqueue;
        std::vector<std::string> added;  // rows listed by it
        int playing;                     // the row that sounds after it
        std::string status;              // status field 2 after it, when it says something
        std::string from;                // a second start's own folder; "": the batch is sent as it is
    } cases[] = {
        {"a new song plays", {Song("b.ims")}, false, {Song("b.ims")}, 3, "", ""},
        {"a song listed already plays where it is",
         {Song(KoreanName), Song("new.ims")},
         false,
         {},
         1,
         "",
         ""},
        {"listed already under another spelling: no copy",
         {Files->folder() + "/x/../" + KoreanName, Files->folder() + "//./b.ims"},
         false,
         {},
         1,
         "",
         ""},
        {"enqueued: added, nothing started", {Song("c.ims")}, true, {Song("c.ims")}, 1, "", ""},
        {"enqueued and listed already: nothing", {Song("a.ims")}, true, {}, 1, "", ""},
        {"no song among them: said",
         {Files->path("notes.txt")},
         false,
         {},
         1,
         "Nothing to play: no song among the files opened",
         ""},
        {"a second start elsewhere names listed songs relatively: no copies",
         {std::string("../") + KoreanName, "./../x/../new.ims"},
         false,
         {},
         1,
         "",
         Files->path("elsewhere")},
        {"-e with a folder, relatively",
         {"../more/"},
         true,
         {Song("more/d.ims")},
         1,
         "",
         Files->path("elsewhere")},
    };
    Files->writeBytes("notes.txt", {'x'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected = Listed(frame);
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        if (!c.from.empty()) {
            ASSERT_TRUE(HandOverFrom(c.from, c.paths, c.enqueue)) << "the batch was not taken";
        } else {
            std::atomic<bool> done{false};
            bool taken = false;
            std::thread second([&] {
                taken = sendToInstance(folder, c.paths, c.enqueue);
                done = true;
            });
            const bool answered = waitFor([&] { return done.load(); });
            second.join();
            ASSERT_TRUE(answered && taken) << "the batch was not taken";
        }
        EXPECT_TRUE(waitFor([&] { return Playing(c.playing); }));
        EXPECT_EQ(Listed(frame), expected);
        if (!c.status.empty()) {
            EXPECT_EQ(frame->statusBar->GetStatusText(2).utf8_string(), c.status);
        }
    }
    stopBeingTheFirstInstance();
    EXPECT_FALSE(sendToInstance(folder, {Song("b.ims")}, false)) << "still listening after it stopped";
    frame->StopSong();
}

}  // namespace
