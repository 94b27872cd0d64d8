#include "app/single_instance.h"

#include "engine/absolute_path.h"
#include "engine/playlist_model.h"

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The first line of every batch: a stray or older client is turned away.
const char Magic[] = "chorlet-open 1\n";
// Options go before the paths, each a record that begins with this byte: no
// path a start sends does (they are absolute), and a player that knows no
// options takes one for a file that is not there and passes over it.
const char OptionMark = '\x01';
const char EnqueueOption[] = "\x01"
                             "enqueue";
const char LockName[] = "player.lock";
const char SocketName[] = "player.socket";
const char Answer = '\n';
// Far more than any command line can carry.
const size_t MaxBatch = 4u << 20;
// How long a second start keeps trying while the first one is still starting.
const auto ConnectPatience = std::chrono::seconds(3);
const int AnswerPatienceSeconds = 5;

// Only the program itself takes part, not a test program that builds the same
// application object.
bool IsThePlayer()
{
    return wxTheApp && wxTheApp->GetAppName() == "chorlet";
}

// A folder that exists, is no symbolic link, belongs to this user and that
// others cannot write to (and with closed, cannot read either).
bool OwnedFolder(const std::string& path, mode_t forbidden)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & forbidden) == 0;
}

std::string SocketPath(const std::string& folder)
{
    return folder + "/" + SocketName;
}

// The lock of the process that listens, kept until the player closes.
struct FirstInstance {
    wxSingleInstanceChecker* checker = nullptr;
    std::string folder;
};
FirstInstance& First()
{
    static FirstInstance first;
    return first;
}

// Connects, sends the batch and waits for the answer that the batch was
// taken. False when nobody listens.
bool SendBatch(const std::string& socketPath, const std::string& batch)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    timeval patience{AnswerPatienceSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    size_t sent = 0;
    while (sent < batch.size()) {
        ssize_t n = send(fd, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char answer = 0;
    ssize_t n;
    do {
        n = recv(fd, &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == 1 && answer == Answer;
}

// One connection being read to its end.
struct Reception;

// The window's side: the listening socket and the window the songs go to.
// Never freed: a reception may still be under way when the window goes, and
// the process ends with the window.
struct Listener {
    wxTopLevelWindow* window = nullptr;
    PlaylistModel* playlist = nullptr;
    wxWeakRef<wxWindow> alive;
    GSocketService* service = nullptr;
    std::string socketPath;
    bool stopped = false;
};

// The one that listens, if any.
Listener* Listening = nullptr;

void StopListening(Listener* listener)
{
    if (listener->stopped)
        return;
    listener->stopped = true;
    g_socket_service_stop(listener->service);
    g_socket_listener_close(G_SOCKET_LISTENER(listener->service));
    unlink(listener->socketPath.c_str());
}

struct Reception {
    Listener* listener;
    GSocketConnection* connection;
    std::string bytes;
    char buffer[4096];
};

void ReadMore(Reception* reception);

void Finish(Reception* reception)
{
    g_io_stream_close(G_IO_STREAM(reception->connection), nullptr, nullptr);
    g_object_unref(reception->connection);
    delete reception;
}

void Deliver(Reception* reception)
{
    std::vector<std::string> paths;
    bool enqueue = false;
    Listener* listener = reception->listener;
    if (!decodeInstancePaths(reception->bytes, paths, &enqueue) || !listener->alive) {
        Finish(reception);
        return;
    }
    listener->playlist->open(std::move(paths), enqueue ? OpenAs::Enqueue : OpenAs::Play, [reception] {
        // The second start waits for this, so it ends only once its songs are listed.
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(reception->connection));
        g_output_stream_write_all(out, &Answer, 1, nullptr, nullptr, nullptr);
        Finish(reception);
    });
    wxTopLevelWindow* window = listener->window;
    window->Show(true);
    if (window->IsIconized())
        window->Iconize(false);
    window->Raise();
}

void OnRead(GObject* stream, GAsyncResult* result, gpointer data)
{
    auto* reception = static_cast<Reception*>(data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    if (n < 0) {
        Finish(reception);
    } else if (n == 0) {
        Deliver(reception);
    } else {
        reception->bytes.append(reception->buffer, static_cast<size_t>(n));
        if (reception->bytes.size() > MaxBatch)
            Finish(reception);
        else
            ReadMore(reception);
    }
}

void ReadMore(Reception* reception)
{
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(reception->connection));
    g_input_stream_read_async(in, reception->buffer, sizeof reception->buffer, G_PRIORITY_DEFAULT, nullptr,
                              OnRead, reception);
}

gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    auto* reception =
        new Reception{static_cast<Listener*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}};
    ReadMore(reception);
    return TRUE;
}

}  // namespace

std::string instanceFolder(const std::string& runtimeDir)
{
    if (runtimeDir.empty() || runtimeDir[0] != '/')
        return {};
    if (!OwnedFolder(runtimeDir, S_IWGRP | S_IWOTH))
        return {};
    const std::string folder = runtimeDir + "/chorlet";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!OwnedFolder(folder, S_IRWXG | S_IRWXO))
        return {};
    if (SocketPath(folder).size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return folder;
}

std::string encodeInstancePaths(const std::vector<std::string>& paths, bool enqueue)
{
    std::string bytes = Magic;
    if (enqueue) {
        bytes += EnqueueOption;
        bytes += '\0';
    }
    for (const std::string& path : paths) {
        bytes += path;
        bytes += '\0';
    }
    return bytes;
}

bool decodeInstancePaths(const std::string& bytes, std::vector<std::string>& paths, bool* enqueue)
{
    paths.clear();
    if (enqueue)
        *enqueue = false;
    const size_t magicLength = sizeof Magic - 1;
    if (bytes.size() < magicLength || bytes.compare(0, magicLength, Magic) != 0)
        return false;
    size_t start = magicLength;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos || end == start) {
            paths.clear();
            return false;
        }
        std::string record = bytes.substr(start, end - start);
        start = end + 1;
        // Options stand before the first path; ones this player does not know
        // come from a newer start and are passed over.
        if (paths.empty() && record[0] == OptionMark) {
            if (record == EnqueueOption && enqueue)
                *enqueue = true;
            continue;
        }
        paths.push_back(std::move(record));
    }
    return true;
}

bool handOverToRunningInstance(const std::vector<std::string>& arguments, bool enqueue)
{
    if (!IsThePlayer())
        return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = instanceFolder(runtime ? runtime : "");
    if (folder.empty())
        return false;

    auto* checker = new wxSingleInstanceChecker;
    if (!checker->Create(LockName, wxString::FromUTF8(folder.c_str()))) {
        delete checker;
        return false;
    }
    if (!checker->IsAnotherRunning()) {
        First().checker = checker;
        First().folder = folder;
        return false;
    }
    delete checker;

    // The running player has another working directory.
    std::vector<std::string> paths;
    for (const std::string& argument : absolutePaths(arguments, workingFolder()))
        if (!argument.empty())
            paths.push_back(argument);
    const auto giveUp = std::chrono::steady_clock::now() + ConnectPatience;
    do {
        if (sendToInstance(folder, paths, enqueue))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < giveUp);
    return false;
}

bool sendToInstance(const std::string& folder, const std::vector<std::string>& paths, bool enqueue)
{
    return SendBatch(SocketPath(folder), encodeInstancePaths(paths, enqueue));
}

void listenForLaterStarts(wxTopLevelWindow* window, PlaylistModel& playlist)
{
    if (!First().checker)
        return;
    auto* listener = new Listener;
    listener->window = window;
    listener->playlist = &playlist;
    listener->alive = window;
    listener->socketPath = SocketPath(First().folder);
    // The lock is ours, so a socket left here belongs to a player that died.
    unlink(listener->socketPath.c_str());

    listener->service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(listener->socketPath.c_str());
    const mode_t previous = umask(0177);
    gboolean listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    umask(previous);
    g_object_unref(address);
    if (!listening) {
        g_object_unref(listener->service);
        delete listener;
        return;
    }
    chmod(listener->socketPath.c_str(), 0600);
    g_signal_connect(listener->service, "incoming", G_CALLBACK(OnIncoming), listener);
    g_socket_service_start(listener->service);

    Listening = listener;
    window->Bind(wxEVT_DESTROY, [window, listener](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != window)
            return;
        StopListening(listener);
    });
}

void stopBeingTheFirstInstance()
{
    if (Listening)
        StopListening(Listening);
    // The checker's destructor removes the lock file it holds.
    delete First().checker;
    First().checker = nullptr;
}
