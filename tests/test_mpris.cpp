/*
 * Exercises the player's MPRIS service, mostly as a desktop client would: over a D-Bus session bus
 * started for the test, against a main window living on the same thread. A bus test brings up the
 * bus before the media controls, waits until the player's name is owned, sends calls while the
 * toolkit's loop runs, and then looks at the playlist, the play state and the signals received.
 * Two tests skip the bus and ask an Mpris object directly. CurrentItem and PlayState are
 * process-wide, so what one window leaves in them is there for the next.
 */
#include "app/mpris.h"

#include "app/main_frame.h"
#include "base/play_state.h"
#include "engine/song_info.h"
#include "fixture_builder.h"
#include "gui_test_support.h"
#include "process_values.h"

#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A session bus of the test's own, and the test's connection to it.
class PrivateBus {
public:
    // g_test_dbus_up also puts the new bus's address into DBUS_SESSION_BUS_ADDRESS, so whatever in
    // this process asks for the session bus afterwards reaches this one. That is why a test
    // creates its PrivateBus before it starts the media controls. The connection made here is
    // separate from the shared one g_bus_get hands out, so the test is a client of its own on the
    // bus.
    PrivateBus() : testBus(g_test_dbus_new(G_TEST_DBUS_NONE))
    {
        g_test_dbus_up(testBus);
        if (const char* address = g_test_dbus_get_bus_address(testBus))
            connection = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
    }
    // The test's connection is given up while the daemon still runs. g_test_dbus_stop ends the
    // daemon at once, where g_test_dbus_down would first wait for the shared session connection to
    // be destroyed.
    ~PrivateBus()
    {
        if (connection)
            g_object_unref(connection);
        g_test_dbus_stop(testBus);
        g_object_unref(testBus);
    }
    // The object owns one reference to each pointer; a copy would release both a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    GTestDBus* testBus;
    // Stays null when the bus gave no address or refused the connection, so a test asserts on it
    // before any call.
    GDBusConnection* connection = nullptr;
};

// Runs one call on the bus and lets the toolkit's loop carry it, since the
// player answers on this very thread.
// The error, when asked for, is the caller's to free.
GVariant* CallAndWait(GDBusConnection* bus, const char* interfaceName, const char* method,
                      GVariant* parameters, GError** error = nullptr)
{
    // Lives on this function's stack and is filled in by the callback through a plain pointer,
    // which runs from the loop that waitFor turns.
    struct Reply {
        GVariant* value = nullptr;
        GError* error = nullptr;
        bool done = false;
    } reply;
    // The call takes over the floating reference of a fresh g_variant_new, so callers build
    // parameters in place and never unref them; null stands for a method without arguments. The
    // reply type is left open since the methods called here answer differently, and 5000 is the
    // timeout in milliseconds.
    g_dbus_connection_call(
        bus, Mpris::BusName, "/org/mpris/MediaPlayer2", interfaceName, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            // Gives either a value the caller of CallAndWait must unref, or null with the error
            // set.
            r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &r->error);
            r->done = true;
        },
        &reply);
    waitFor([&] { return reply.done; });
    // The error has exactly one owner: the caller if it passed a pointer, otherwise it is freed
    // here.
    if (error)
        *error = reply.error;
    else
        g_clear_error(&reply.error);
    return reply.value;
}

// Asks the bus daemon, not the player, whether the player's name has an owner. The daemon is a
// process of its own, so a blocking call is fine here although it would not be for a call the
// player must answer. A failed call counts as not owned.
bool NameOwned(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", Mpris::BusName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    // The "b" format writes a gboolean, which is as wide as an int; the address of a C++ bool
    // would be too small for it.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

TEST(Mpris, TheRowPlayedLastIsTheTrackWithTheSongsWholeLength)
{
    // No bus at all: the track is read from the playlist all the same.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    FixtureFolder files;
    setenv("XDG_RUNTIME_DIR", files.folder().c_str(), 1);
    struct Case {
        const char* file;
        int beats;  // half a second each
        const char* title;
        const char* singer;  // "" writes no lyrics file
        const char* shownTitle;
    };
    const std::vector<Case> cases = {
        {"short.ims", 4, "Short", "Kim", "Short"},
        // The row shows 02:05 for a song of an hour, 2 minutes and 5 seconds.
        {"long.ims", 7450, "Long", "", "Long"},
        {"untitled.ims", 2, "", "", "untitled.ims"},
    };
    MainFrame* frame = openMainFrame();
    Mpris mpris(frame);
    // Nothing has been played yet, which shows as row -1.
    EXPECT_EQ(mpris.CurrentTrack().row, -1);
    for (size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.file);
        const std::string path = writeBeatSong(files, c.file, c.beats, c.title);
        // The lyrics file sits beside the song under the same name with the last three letters
        // exchanged: "short.ims" is cut to "short." and becomes "short.iss".
        if (*c.singer) {
            IssContent lyrics;
            lyrics.singer = c.singer;
            files.writeLyrics(std::string(c.file, std::string(c.file).size() - 3) + "iss", lyrics);
        }
        frame->AddSong(path);
        // Nothing is played in this test. CurrentItem alone tells CurrentTrack which row to
        // describe, so it is set by hand after the row has been added.
        CurrentItem = static_cast<int>(row);
        const MprisTrack track = mpris.CurrentTrack();
        EXPECT_EQ(track.row, static_cast<int>(row));
        EXPECT_EQ(track.path, path);
        EXPECT_EQ(track.title, c.shownTitle);
        EXPECT_EQ(track.singer, c.singer);
        // The time the song plays, to the sample: whole blocks up to the last beat.
        EXPECT_EQ(track.lengthMicros, readSongInfo(path).lengthSamples * 1000000 / 22050);
        // Allows half a second, one beat, around the nominal time. The long song comes to
        // 3725000000 microseconds, more than 32 bits hold.
        EXPECT_NEAR(static_cast<double>(track.lengthMicros), c.beats * 500000.0, 500000.0);
    }
    // The row number is process-wide and would outlive the window whose list it points into.
    CurrentItem = -1;
    closeMainFrame(frame);
}

TEST(Mpris, LeavesTheBusWithItsWindow)
{
    PrivateBus privateBus;
    GDBusConnection* bus = privateBus.connection;
    ASSERT_NE(bus, nullptr);

    MainFrame* frame = openMainFrame();
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));

    // Properties.Get wraps its answer as a variant inside a tuple. Unpacking it with "(v)" yields
    // a new reference, so the inner value and the reply are released separately.
    GVariant* status = CallAndWait(bus, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"));
    ASSERT_NE(status, nullptr);
    GVariant* value = nullptr;
    g_variant_get(status, "(v)", &value);
    // The expected word is worked out from PlayState at this moment, so the check holds whichever
    // state the window opened in.
    EXPECT_STREQ(g_variant_get_string(value, nullptr), PlayState.load() == Idle ? "Stopped" : "Playing");
    g_variant_unref(value);
    g_variant_unref(status);

    // A command for a window that is gone must find nobody, not a dangling player.
    closeMainFrame(frame);
    // Giving up the name reaches the daemon some time after the window has closed, hence the
    // polling.
    EXPECT_TRUE(waitFor([&] { return !NameOwned(bus); }));
    // With no owner for the name the bus answers with an error. None was asked for, so CallAndWait
    // frees it and returns null.
    GVariant* late = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", "Next", nullptr);
    EXPECT_EQ(late, nullptr);
}

TEST(Mpris, SetPositionAndSeekMoveTheSongAndSayWhereItWent)
{
    KeptProcessValues kept;
    // The last step expects row 0 to be followed by row 1, so the repeat mode is fixed before
    // anything plays.
    RepeatMode = NoRepeat;
    PrivateBus privateBus;
    GDBusConnection* bus = privateBus.connection;
    ASSERT_NE(bus, nullptr);
    std::vector<int64_t> seeked;
    // Subscribed before the player exists, so that no Seeked signal is missed. The callback runs
    // on this thread, from the loop that waitFor turns, so the vector needs no lock; it must live
    // until the signal is unsubscribed.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.mpris.MediaPlayer2.Player", "Seeked", "/org/mpris/MediaPlayer2", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            gint64 position = 0;
            g_variant_get(parameters, "(x)", &position);
            static_cast<std::vector<int64_t>*>(data)->push_back(position);
        },
        &seeked, nullptr);

    FixtureFolder files;
    MainFrame* frame = openMainFrame();
    frame->AddSong(writeBeatSong(files, "first.ims", 120));
    frame->AddSong(writeBeatSong(files, "second.ims", 120));
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));
    frame->PlayItem(0);
    ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() > 0; }));

    // The reply carries nothing these steps check, so it is dropped at once; where the song went
    // is read from the Seeked signals instead.
    auto call = [&](const char* method, GVariant* parameters) {
        if (GVariant* reply = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", method, parameters))
            g_variant_unref(reply);
    };
    // A stale track id is ignored; the seek after it is the first one heard of.
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/1", gint64{40000000}));
    // The track id ends in the row number, 0 for the song playing. Positions are microseconds: 20
    // s into a song of 60 s, 120 beats of half a second. Had the call for Track/1 been obeyed,
    // 40000000 would be at the front.
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/0", gint64{20000000}));
    ASSERT_TRUE(waitFor([&] { return !seeked.empty(); }));
    EXPECT_EQ(seeked.front(), 20000000);
    call("Seek", g_variant_new("(x)", gint64{5000000}));
    ASSERT_TRUE(waitFor([&] { return seeked.size() >= 2; }));
    // Seek is relative, and the song plays on between the two calls. From 20 s, 5 s more is at
    // least 25 s; the upper bound leaves one second for that playing.
    EXPECT_GE(seeked[1], 25000000);
    EXPECT_LT(seeked[1], 26000000);
    // Before the start is the start, from either method.
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/0", gint64{-3000000}));
    // SetPosition names the place outright, so it must report exactly 0. The seek by -90 s starts
    // a little after 0 and is only required to land within the first second.
    call("Seek", g_variant_new("(x)", gint64{-90000000}));
    ASSERT_TRUE(waitFor([&] { return seeked.size() >= 4; }));
    EXPECT_EQ(seeked[2], 0);
    EXPECT_LT(seeked[3], 1000000);

    GVariant* canSeek = CallAndWait(bus, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "CanSeek"));
    ASSERT_NE(canSeek, nullptr);
    GVariant* value = nullptr;
    g_variant_get(canSeek, "(v)", &value);
    EXPECT_TRUE(g_variant_get_boolean(value));
    g_variant_unref(value);
    g_variant_unref(canSeek);

    // Past the end is as Next.
    call("Seek", g_variant_new("(x)", gint64{3600000000}));
    // An hour forward is far beyond a song of 60 s. A heard position above 0 shows that the second
    // row really plays and is not merely selected.
    EXPECT_TRUE(waitFor([&] { return CurrentItem == 1 && frame->HeardPosition() > 0; }));

    // The callback holds a pointer to a local vector, so the subscription ends before that vector
    // does.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    closeMainFrame(frame);
}

// A ROL song is a track like any other: titled by its file name without the
// extension, with no singer, and seekable.
TEST(Mpris, ARolSongIsATrackTitledByItsFileNameAndSeeks)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    PrivateBus privateBus;
    GDBusConnection* bus = privateBus.connection;
    ASSERT_NE(bus, nullptr);
    std::vector<int64_t> seeked;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.mpris.MediaPlayer2.Player", "Seeked", "/org/mpris/MediaPlayer2", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            gint64 position = 0;
            g_variant_get(parameters, "(x)", &position);
            static_cast<std::vector<int64_t>*>(data)->push_back(position);
        },
        &seeked, nullptr);

    FixtureFolder files;
    // A minute: one tick a second.
    RolSongFields minute;
    minute.ticksPerBeat = 1;
    minute.basicTempo = 60;
    minute.voices.resize(1);
    // The two 30s add up to the 60 ticks of the minute.
    minute.voices[0].notes = {{60, 30}, {64, 30}};
    const std::string path = files.writeRolSong("Slow Song.rol", minute);
    MainFrame* frame = openMainFrame();
    frame->AddSong(path);
    // Used only to read the track directly; calls over the bus are answered by the controls
    // started on the next line.
    Mpris mpris(frame);
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));
    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
    frame->PlayItem(0);
    const MprisTrack track = mpris.CurrentTrack();
    EXPECT_EQ(track.title, "Slow Song");
    EXPECT_EQ(track.singer, "");
    // The length is rounded up to whole blocks of 512 samples at 22050 a second. 60 * 22050 / 512
    // is 2583 with the fraction dropped, plus one is 2584 blocks or 1323008 samples, which makes
    // 60000362 microseconds. The int64_t factor keeps the last product from overflowing an int.
    EXPECT_EQ(track.lengthMicros, (60 * 22050 / 512 + 1) * 512 * int64_t(1000000) / 22050);
    ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() > 0; }));

    GVariant* reply = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", "SetPosition",
                                  g_variant_new("(ox)", "/org/chorlet/Track/0", gint64{20000000}));
    if (reply)
        g_variant_unref(reply);
    ASSERT_TRUE(waitFor([&] { return !seeked.empty(); }));
    EXPECT_EQ(seeked.front(), 20000000);

    g_dbus_connection_signal_unsubscribe(bus, subscription);
    closeMainFrame(frame);
}

namespace {

// The songs a test lists: a folder of count songs (40 beats, 20 s each) named
// in the order they are listed, or, for none, a folder without a song.
std::string writeSongFolder(const FixtureFolder& files, const std::string& name, int count)
{
    mkdir(files.path(name).c_str(), 0700);
    // The folder then has something to read, yet nothing that becomes a row.
    if (count == 0)
        files.writeBytes(name + "/notes.txt", {'x'});
    // The number is padded to four digits so that sorting by name keeps the counting order;
    // unpadded, s10 would come before s2.
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/s%04d.ims", i);
        writeBeatSong(files, name + file, 40);
    }
    return files.path(name);
}

// Escapes the path byte by byte where a URI needs it. A path that cannot be converted gives an
// empty string; g_free accepts the null left in that case.
std::string fileUri(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// Both halves are needed: CurrentItem may name a row while nothing sounds, and PlayState does not
// say which row is sounding.
bool playingRow(int row)
{
    return CurrentItem == row && PlayState.load() != Idle;
}

}  // namespace

// Play, PlayPause, Next and OpenUri that come before the songs a start names
// are listed, while they are listed, and after: each is carried out once the
// row it needs is listed. Which moment a call meets depends on the bus and
// the reader; what it does may not.
TEST(Mpris, RequestsThatComeWhileSongsAreListedAreCarriedOutOnceTheirRowIs)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    PrivateBus privateBus;
    GDBusConnection* bus = privateBus.connection;
    ASSERT_NE(bus, nullptr);
    FixtureFolder files;
    // Lies outside the folders listed below, so that opening it has to add a row of its own.
    const std::string opened = writeBeatSong(files, "opened.ims", 40);
    struct Listing {
        int count;
        std::string folder;
    };
    // One song is listed almost at once, 3000 keep the reader busy long enough for a call to
    // arrive in between, and the empty folder ends without any row.
    const Listing listings[] = {
        {1, writeSongFolder(files, "one", 1)},
        {3000, writeSongFolder(files, "many", 3000)},
        {0, writeSongFolder(files, "none", 0)},
    };
    // The values index the names on the next line, so both must keep the same order.
    enum Moment { Before, During, After };
    const char* const moments[] = {"before", "during", "after"};
    // Every request meets every listing at every moment, 4 * 3 * 3 = 36 rounds, each with a window
    // of its own.
    for (const char* request : {"Play", "PlayPause", "Next", "OpenUri"}) {
        for (const Listing& listing : listings) {
            for (const Moment moment : {Before, During, After}) {
                SCOPED_TRACE(std::string(request) + ", " + std::to_string(listing.count) + " songs, " +
                             moments[moment]);
                // Clears the row the round before left, which would otherwise pass for a song
                // already chosen.
                CurrentItem = -1;
                MainFrame* frame = openMainFrame();
                startMediaControls(frame);
                ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));

                frame->AddPaths({listing.folder});
                // An empty folder never shows a row, so the end of reading also ends this wait.
                // The result is not asserted: which moment the call really meets is left open.
                if (moment == During) {
                    waitFor([&] { return frame->listCtrl->GetItemCount() > 0 || !frame->ReadingRows(); });
                } else if (moment == After) {
                    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
                }
                const bool open = std::string(request) == "OpenUri";
                GVariant* reply = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", request,
                                              open ? g_variant_new("(s)", fileUri(opened).c_str()) : nullptr);
                // The player must answer the call in any case, also when the request itself has to
                // wait for its row.
                ASSERT_NE(reply, nullptr) << "no answer";
                g_variant_unref(reply);

                // The song opened is listed after the folder's; the others
                // start the folder's first song, if there is one.
                const int row = open ? listing.count : listing.count > 0 ? 0 : -1;
                // A folder of 3000 songs takes rows 0 to 2999, so the opened one is expected at
                // 3000; after the empty folder it is row 0. A row of -1 means that nothing may
                // start.
                if (row >= 0) {
                    EXPECT_TRUE(waitFor([&] { return playingRow(row); }))
                        << "row " << row << " did not start; row " << CurrentItem << " did";
                    if (open) {
                        EXPECT_EQ(frame->ItemPath(row), opened);
                    }
                } else {
                    // Proving that nothing starts needs the listing to be over and the events it
                    // queued to be handled; an earlier look would find Idle in any case.
                    ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
                    handlePendingEvents();
                    EXPECT_EQ(PlayState.load(), Idle);
                    EXPECT_EQ(CurrentItem, -1);
                }
                closeMainFrame(frame);
                // The next round waits for the name to be owned. If this window still held it,
                // that wait would end before the new player had taken it.
                ASSERT_TRUE(waitFor([&] { return !NameOwned(bus); }));
            }
        }
    }
}

// A Play that comes while songs are listed and finds none when the listing
// ends says why. The command is carried out as the bus does, at once, before
// the listing could end.
TEST(Mpris, APlayWaitingForSongsThatNeverComeSaysWhy)
{
    FixtureFolder files;
    const std::string none = writeSongFolder(files, "none", 0);
    struct Case {
        const char* method;
        std::string uri;
        std::string status;
    } cases[] = {
        {"Play", "", "Nothing to play: the playlist is empty"},
        {"PlayPause", "", "Nothing to play: the playlist is empty"},
        {"Next", "", "Nothing to play: the playlist is empty"},
        {"OpenUri", fileUri(files.path("none/notes.txt")), "Nothing to play: no song among the files opened"},
    };
    // Act is called right after AddPaths with no turn of the event loop in between, so each
    // command arrives while the listing is still under way. The message is looked at only after
    // ReadingRows has turned false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        CurrentItem = -1;
        MainFrame* frame = openMainFrame();
        Mpris mpris(frame);
        frame->AddPaths({none});
        MprisCommand command;
        command.interfaceName = "org.mpris.MediaPlayer2.Player";
        command.method = c.method;
        // The command takes a path, not a URI, so the URI is turned back into a file name here.
        if (!c.uri.empty()) {
            gchar* path = g_filename_from_uri(c.uri.c_str(), nullptr, nullptr);
            command.path = path;
            g_free(path);
        }
        mpris.Act(command);
        ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
        // Status bar fields count from 0, so this is the third one.
        EXPECT_EQ(frame->statusBar->GetStatusText(2).utf8_string(), c.status);
        EXPECT_EQ(PlayState.load(), Idle);
        closeMainFrame(frame);
    }
}

// OpenUri takes local files only, as their bytes: a song listed already (here
// by a name in EUC-KR, or spelled otherwise) plays where it is, a new one is
// appended and plays; a file of another computer is refused, saying so.
TEST(Mpris, OpenUriPlaysTheFileItNamesListingItOnce)
{
    KeptProcessValues kept;
    PrivateBus privateBus;
    GDBusConnection* bus = privateBus.connection;
    ASSERT_NE(bus, nullptr);
    FixtureFolder files;
    // These four bytes are not valid UTF-8. The cases below write the same bytes as %B3%EB%B7%A1,
    // so the name matches only if it is carried through as bytes.
    const std::string korean = writeBeatSong(files, "\xB3\xEB\xB7\xA1.ims", 40);
    const std::string first = writeBeatSong(files, "first.ims", 40);
    const std::string fresh = writeBeatSong(files, "fresh.ims", 40);
    CurrentItem = -1;
    MainFrame* frame = openMainFrame();
    frame->AddSong(first);
    frame->AddSong(korean);
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));

    GVariant* schemes = CallAndWait(bus, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.mpris.MediaPlayer2", "SupportedUriSchemes"));
    ASSERT_NE(schemes, nullptr);
    // Printed without type annotations, the whole answer is compared at once: a tuple of one,
    // hence the trailing comma, holding a variant in angle brackets with an array of a single
    // string.
    gchar* printed = g_variant_print(schemes, FALSE);
    EXPECT_STREQ(printed, "(<['file']>,)");
    g_free(printed);
    g_variant_unref(schemes);

    // The cases run in order against one window and build on each other. The refused ones come
    // first, while nothing has played and Idle can still be expected; the one that adds a row
    // comes last, since the rows before it must stay at two.
    struct Case {
        const char* what;
        std::string uri;
        bool accepted;
        std::vector<std::string> rows;
        int playing;  // -1: nothing sounds
    } cases[] = {
        {"another scheme is refused", "http://example.org/song.ims", false, {first, korean}, -1},
        {"another computer's file is refused", "file://otherhost" + first, false, {first, korean}, -1},
        {"this computer by name is this computer", "file://localhost" + first, true, {first, korean}, 0},
        {"doubled slashes, a dot and a climb name a song listed already",
         "file://" + files.folder() + "//sub/..//./%B3%EB%B7%A1.ims",
         true,
         {first, korean},
         1},
        {"a song listed already plays where it is",
         "file://" + files.folder() + "/%B3%EB%B7%A1.ims",
         true,
         {first, korean},
         1},
        {"a new song is appended and plays", fileUri(fresh), true, {first, korean, fresh}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GError* error = nullptr;
        GVariant* reply = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", "OpenUri",
                                      g_variant_new("(s)", c.uri.c_str()), &error);
        // A refusal arrives as a D-Bus error and so as a null reply; an accepted call has a reply
        // even though it carries no value checked here.
        EXPECT_EQ(reply != nullptr, c.accepted);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the URI begins with the other host's name. Only that refusal has its wording checked.
        if (error && c.uri.rfind("file://otherhost", 0) == 0) {
            EXPECT_NE(std::string(error->message).find("otherhost, another computer"), std::string::npos)
                << error->message;
        }
        g_clear_error(&error);
        if (reply)
            g_variant_unref(reply);
        if (c.playing >= 0) {
            EXPECT_TRUE(waitFor([&] { return playingRow(c.playing); }));
        } else {
            // Lets a start that was wrongly queued take effect before the state is read.
            handlePendingEvents();
            EXPECT_EQ(PlayState.load(), Idle);
        }
        ASSERT_TRUE(waitFor([&] { return !frame->ReadingRows(); }));
        // The whole list is compared, in order, so a song listed a second time or a refused file
        // that still got a row would show.
        std::vector<std::string> rows;
        for (int row = 0; row < frame->listCtrl->GetItemCount(); ++row)
            rows.push_back(frame->ItemPath(row));
        EXPECT_EQ(rows, c.rows);
    }
    closeMainFrame(frame);
}
