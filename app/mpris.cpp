#include "app/mpris.h"

#include "app/main_frame.h"
#include "base/play_state.h"
#include "engine/block_renderer.h"
#include "engine/playlist_model.h"
#include "engine/song_info.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

const char* Mpris::BusName = "org.mpris.MediaPlayer2.chorlet";

namespace {

const char* const ObjectPath = "/org/mpris/MediaPlayer2";
const char* const RootInterface = "org.mpris.MediaPlayer2";
const char* const PlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* const NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// How often the state is compared with what the bus was told. The song's end
// and the repeat modes change it without any command, so it is polled, as the
// window polls PlayState; the period also bounds the error of the position.
const int PollMs = 100;

const char* const Introspection = R"(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

GDBusNodeInfo* InterfaceInfo()
{
    // Parsed once; the interfaces it describes live as long as the process.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(Introspection, nullptr);
    return info;
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                  const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer self)
{
    static_cast<Mpris*>(self)->Call(interfaceName, method, invocation);
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                        const gchar* name, GError** error, gpointer self)
{
    GVariant* value = static_cast<Mpris*>(self)->Property(interfaceName, name);
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return value;
}

const GDBusInterfaceVTable VTable = {OnMethodCall, OnGetProperty, nullptr, {}};

void OnBusAcquired(GDBusConnection* connection, const gchar*, gpointer self)
{
    static_cast<Mpris*>(self)->Acquired(connection);
}

void OnNameLost(GDBusConnection*, const gchar*, gpointer self)
{
    static_cast<Mpris*>(self)->Lost();
}

// A session bus is there to be used: its address is given, or the usual
// socket under the runtime folder exists. Without this check GLib would try
// to launch a bus of its own on the X display.
bool SessionBusExists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    const std::string socket = std::string(runtime) + "/bus";
    return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

GVariant* Strings(std::initializer_list<const char*> texts)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const char* text : texts)
        g_variant_builder_add(&builder, "s", text);
    return g_variant_builder_end(&builder);
}

// Positions on the bus are microseconds; the player counts samples.
int64_t MicrosOf(int64_t samples)
{
    return samples * 1000000 / SampleRate;
}

int64_t SamplesOf(int64_t micros)
{
    // Whole samples towards zero; no song is long enough to overflow.
    return micros / 1000000 * SampleRate + micros % 1000000 * SampleRate / 1000000;
}

// Row numbers name the tracks.
std::string TrackId(int row)
{
    return "/org/chorlet/Track/" + std::to_string(row);
}

}  // namespace

const char* playbackStatusFor(int playState)
{
    return playState == Playing || playState == SongEnded ? "Playing" : "Stopped";
}

Mpris::Mpris(MainFrame* frame) : frame(frame), alive(frame), poll(this)
{
    Bind(wxEVT_TIMER, &Mpris::OnPoll, this);
    frame->seekListener = [this](int64_t position) { Seeked(position); };
    if (!SessionBusExists() || !InterfaceInfo())
        return;
    ownerId = g_bus_own_name(G_BUS_TYPE_SESSION, BusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, OnBusAcquired,
                             nullptr, OnNameLost, this, nullptr);
}

Mpris::~Mpris()
{
    poll.Stop();
    if (MainFrame* window = Frame())
        window->seekListener = nullptr;
    if (connection) {
        if (rootId)
            g_dbus_connection_unregister_object(connection, rootId);
        if (playerId)
            g_dbus_connection_unregister_object(connection, playerId);
        g_object_unref(connection);
    }
    if (instanceOwnerId)
        g_bus_unown_name(instanceOwnerId);
    if (ownerId)
        g_bus_unown_name(ownerId);
}

MainFrame* Mpris::Frame() const
{
    return alive ? frame : nullptr;
}

void Mpris::Acquired(GDBusConnection* bus)
{
    if (connection)
        return;
    connection = G_DBUS_CONNECTION(g_object_ref(bus));
    GDBusNodeInfo* info = InterfaceInfo();
    rootId = g_dbus_connection_register_object(connection, ObjectPath, info->interfaces[0], &VTable, this,
                                               nullptr, nullptr);
    playerId = g_dbus_connection_register_object(connection, ObjectPath, info->interfaces[1], &VTable, this,
                                                 nullptr, nullptr);
    shownStatus = playbackStatusFor(PlayState.load());
    shownTrack = CurrentTrack();
    poll.Start(PollMs);
}

void Mpris::Lost()
{
    // Another player of this user holds the plain name (one started while
    // handing over failed): take a name of this process's own, as MPRIS
    // allows for several instances.
    if (triedInstanceName || !connection)
        return;
    triedInstanceName = true;
    const std::string instance = std::string(BusName) + ".instance" + std::to_string(getpid());
    instanceOwnerId =
        g_bus_own_name_on_connection(connection, instance.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     nullptr, nullptr, nullptr, nullptr);
}

MprisTrack Mpris::CurrentTrack() const
{
    MprisTrack track;
    MainFrame* window = Frame();
    if (!window)
        return track;
    const PlaylistModel& playlist = window->Playlist();
    const int current = playlist.currentItem();
    if (current < 0 || current >= playlist.rowCount())
        return track;
    const PlaylistEntry& entry = playlist.row(current);
    track.row = current;
    track.path = entry.path;
    // Without a title the row's file name, as the row shows it.
    track.title = entry.title.empty() ? entry.fileName : entry.title;
    track.singer = entry.singer;
    // The row shows minutes and seconds without hours; it knows the whole
    // length, read with the row.
    track.lengthMicros = MicrosOf(entry.lengthSamples);
    return track;
}

GVariant* Mpris::Metadata(const MprisTrack& track)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (track.row < 0) {
        g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(NoTrack));
        return g_variant_builder_end(&builder);
    }
    const std::string id = TrackId(track.row);
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(id.c_str()));
    g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(track.lengthMicros));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(track.title.c_str()));
    if (!track.singer.empty())
        g_variant_builder_add(&builder, "{sv}", "xesam:artist", Strings({track.singer.c_str()}));
    if (gchar* uri = g_filename_to_uri(track.path.c_str(), nullptr, nullptr)) {
        g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(uri));
        g_free(uri);
    }
    return g_variant_builder_end(&builder);
}

GVariant* Mpris::Property(const std::string& interfaceName, const std::string& name)
{
    if (interfaceName == RootInterface) {
        if (name == "CanQuit" || name == "CanRaise")
            return g_variant_new_boolean(true);
        if (name == "HasTrackList")
            return g_variant_new_boolean(false);
        if (name == "Identity")
            return g_variant_new_string("Chorlet");
        if (name == "DesktopEntry")
            return g_variant_new_string("chorlet");
        if (name == "SupportedUriSchemes")
            return Strings({"file"});
        if (name == "SupportedMimeTypes")
            return Strings({"audio/x-ims", "audio/x-rol"});
        return nullptr;
    }
    if (name == "PlaybackStatus")
        return g_variant_new_string(playbackStatusFor(PlayState.load()));
    if (name == "Metadata")
        return Metadata(CurrentTrack());
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate")
        return g_variant_new_double(1.0);
    if (name == "Position")
        return g_variant_new_int64(PositionMicros());
    if (name == "CanSeek")
        return g_variant_new_boolean(true);
    if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
        name == "CanControl")
        return g_variant_new_boolean(true);
    return nullptr;
}

void Mpris::Call(const std::string& interfaceName, const std::string& method,
                 GDBusMethodInvocation* invocation)
{
    // Read before answering: the answer frees the call with its arguments.
    MprisCommand command;
    command.interfaceName = interfaceName;
    command.method = method;
    GVariant* arguments = g_dbus_method_invocation_get_parameters(invocation);
    if (method == "Seek" && g_variant_is_of_type(arguments, G_VARIANT_TYPE("(x)"))) {
        g_variant_get(arguments, "(x)", &command.micros);
    } else if (method == "SetPosition" && g_variant_is_of_type(arguments, G_VARIANT_TYPE("(ox)"))) {
        const gchar* path = nullptr;
        g_variant_get(arguments, "(&ox)", &path, &command.micros);
        command.trackId = path;
    } else if (method == "OpenUri") {
        const gchar* uri = nullptr;
        if (g_variant_is_of_type(arguments, G_VARIANT_TYPE("(s)")))
            g_variant_get(arguments, "(&s)", &uri);
        // The file's bytes as the URI escapes them, never text.
        gchar* host = nullptr;
        gchar* path = uri ? g_filename_from_uri(uri, &host, nullptr) : nullptr;
        // Said back on the bus, which carries UTF-8 only.
        gchar* shownHost = host ? g_utf8_make_valid(host, -1) : nullptr;
        const std::string hostName = shownHost ? shownHost : "";
        g_free(shownHost);
        g_free(host);
        if (!path) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       "Only local files (file:// URIs) are opened");
            return;
        }
        command.path = path;
        g_free(path);
        // file://otherhost/music/a.ims names that host's /music/a.ims, not ours.
        if (!hostName.empty() && hostName != "localhost" && hostName != g_get_host_name()) {
            const std::string reason =
                "The URI names a file on " + hostName + ", another computer; only local files are opened";
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       reason.c_str());
            return;
        }
    }
    // Answer first: stopping waits for the play thread, and a song's start may
    // show a message box; the caller must not wait for either.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    MainFrame* window = Frame();
    if (!window)
        return;
    window->CallAfter([this, command] { Act(command); });
}

void Mpris::Act(const MprisCommand& command)
{
    MainFrame* window = Frame();
    if (!window)
        return;
    const std::string& method = command.method;
    if (command.interfaceName == RootInterface) {
        if (method == "Raise") {
            window->Show(true);
            window->Raise();
        } else if (method == "Quit") {
            // Closing ends the process at once: send the answer first.
            if (connection)
                g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            window->Close(true);
        }
        return;
    }
    PlaylistModel& playlist = window->Playlist();
    const bool sounding = PlayState.load() != Idle;
    if (method == "Next") {
        playlist.playNext();
    } else if (method == "Previous") {
        playlist.playPrevious();
    } else if (method == "Play") {
        playlist.mediaPlay();
    } else if (method == "PlayPause") {
        playlist.mediaPlayPause();
    } else if (method == "Pause" || method == "Stop") {
        // There is no pause: a paused song could not be resumed where it was.
        playlist.stop();
    } else if (method == "Seek") {
        window->SeekBy(SamplesOf(command.micros));
    } else if (method == "SetPosition") {
        // A position meant for a song that no longer sounds is dropped.
        if (sounding && command.trackId == TrackId(CurrentTrack().row))
            window->SeekTo(std::max<int64_t>(SamplesOf(command.micros), 0));
    } else if (method == "OpenUri") {
        playlist.open({command.path}, OpenAs::Play);
    }
    Refresh();
}

void Mpris::Refresh()
{
    if (!connection)
        return;
    const std::string status = playbackStatusFor(PlayState.load());
    const MprisTrack track = CurrentTrack();
    if (status == shownStatus && track == shownTrack)
        return;

    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    if (status != shownStatus)
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(status.c_str()));
    if (!(track == shownTrack))
        g_variant_builder_add(&changed, "{sv}", "Metadata", Metadata(track));
    shownStatus = status;
    shownTrack = track;
    g_dbus_connection_emit_signal(connection, nullptr, ObjectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", PlayerInterface, &changed, nullptr), nullptr);
}

int64_t Mpris::PositionMicros() const
{
    MainFrame* window = Frame();
    if (shownStatus != "Playing" || !window)
        return 0;
    // The block heard last, counted from the song's start or, under Repeat
    // This, from where it last began again; its last blocks do not carry it
    // past the length.
    const int64_t micros = MicrosOf(window->HeardPosition());
    return shownTrack.lengthMicros > 0 ? std::min(micros, shownTrack.lengthMicros) : micros;
}

void Mpris::Seeked(int64_t position)
{
    if (!connection)
        return;
    // Tell the new track first, should a seek have started one.
    Refresh();
    g_dbus_connection_emit_signal(connection, nullptr, ObjectPath, PlayerInterface, "Seeked",
                                  g_variant_new("(x)", MicrosOf(position)), nullptr);
}

void Mpris::OnPoll(wxTimerEvent&)
{
    Refresh();
}

void startMediaControls(MainFrame* frame)
{
    // Lives as long as the window: a closed window ends the process, and a
    // window destroyed otherwise takes its media controls with it.
    Mpris* mpris = new Mpris(frame);
    frame->Bind(wxEVT_DESTROY, [frame, mpris](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == frame)
            delete mpris;
    });
}
