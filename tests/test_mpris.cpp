#include "app/mpris.h"

#include "app/main_frame.h"
#include "base/play_state.h"
#include "engine/song_info.h"
#include "fixture_builder.h"
#include "gui_test_support.h"
#include "process_values.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs one call on the bus and lets the toolkit's loop carry it, since the
// player answers on this very thread.
GVariant* CallAndWait(GDBusConnection* bus, const char* interfaceName, const char* method,
                      GVariant* parameters)
{
    struct Reply {
        GVariant* value = nullptr;
        bool done = false;
    } reply;
    g_dbus_connection_call(
        bus, Mpris::BusName, "/org/mpris/MediaPlayer2", interfaceName, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            r->done = true;
        },
        &reply);
    waitFor([&] { return reply.done; });
    return reply.value;
}

bool NameOwned(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", Mpris::BusName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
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
    EXPECT_EQ(mpris.CurrentTrack().row, -1);
    for (size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.file);
        const std::string path = writeBeatSong(files, c.file, c.beats, c.title);
        if (*c.singer) {
            IssContent lyrics;
            lyrics.singer = c.singer;
            files.writeLyrics(std::string(c.file, std::string(c.file).size() - 3) + "iss", lyrics);
        }
        frame->AddSong(path);
        CurrentItem = static_cast<int>(row);
        const MprisTrack track = mpris.CurrentTrack();
        EXPECT_EQ(track.row, static_cast<int>(row));
        EXPECT_EQ(track.path, path);
        EXPECT_EQ(track.title, c.shownTitle);
        EXPECT_EQ(track.singer, c.singer);
        // The time the song plays, to the sample: whole blocks up to the last beat.
        EXPECT_EQ(track.lengthMicros, readSongInfo(path).lengthSamples * 1000000 / 22050);
        EXPECT_NEAR(static_cast<double>(track.lengthMicros), c.beats * 500000.0, 500000.0);
    }
    CurrentItem = -1;
    closeMainFrame(frame);
}

TEST(Mpris, LeavesTheBusWithItsWindow)
{
    GTestDBus* testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus);
    const char* address = g_test_dbus_get_bus_address(testBus);
    ASSERT_NE(address, nullptr);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);

    MainFrame* frame = openMainFrame();
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));

    GVariant* status = CallAndWait(bus, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"));
    ASSERT_NE(status, nullptr);
    GVariant* value = nullptr;
    g_variant_get(status, "(v)", &value);
    EXPECT_STREQ(g_variant_get_string(value, nullptr), PlayState.load() == Idle ? "Stopped" : "Playing");
    g_variant_unref(value);
    g_variant_unref(status);

    // A command for a window that is gone must find nobody, not a dangling player.
    closeMainFrame(frame);
    EXPECT_TRUE(waitFor([&] { return !NameOwned(bus); }));
    GVariant* late = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", "Next", nullptr);
    EXPECT_EQ(late, nullptr);

    g_object_unref(bus);
    g_test_dbus_stop(testBus);
    g_object_unref(testBus);
}

TEST(Mpris, SetPositionAndSeekMoveTheSongAndSayWhereItWent)
{
    KeptProcessValues kept;
    RepeatMode = NoRepeat;
    GTestDBus* testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(testBus),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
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
    MainFrame* frame = openMainFrame();
    frame->AddSong(writeBeatSong(files, "first.ims", 120));
    frame->AddSong(writeBeatSong(files, "second.ims", 120));
    startMediaControls(frame);
    ASSERT_TRUE(waitFor([&] { return NameOwned(bus); }));
    frame->PlayItem(0);
    ASSERT_TRUE(waitFor([&] { return frame->HeardPosition() > 0; }));

    auto call = [&](const char* method, GVariant* parameters) {
        if (GVariant* reply = CallAndWait(bus, "org.mpris.MediaPlayer2.Player", method, parameters))
            g_variant_unref(reply);
    };
    // A stale track id is ignored; the seek after it is the first one heard of.
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/1", gint64{40000000}));
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/0", gint64{20000000}));
    ASSERT_TRUE(waitFor([&] { return !seeked.empty(); }));
    EXPECT_EQ(seeked.front(), 20000000);
    call("Seek", g_variant_new("(x)", gint64{5000000}));
    ASSERT_TRUE(waitFor([&] { return seeked.size() >= 2; }));
    EXPECT_GE(seeked[1], 25000000);
    EXPECT_LT(seeked[1], 26000000);
    // Before the start is the start, from either method.
    call("SetPosition", g_variant_new("(ox)", "/org/chorlet/Track/0", gint64{-3000000}));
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
    EXPECT_TRUE(waitFor([&] { return CurrentItem == 1 && frame->HeardPosition() > 0; }));

    g_dbus_connection_signal_unsubscribe(bus, subscription);
    closeMainFrame(frame);
    g_object_unref(bus);
    g_test_dbus_stop(testBus);
    g_object_unref(testBus);
}
