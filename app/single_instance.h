#pragma once
// One player per user: a second start hands its songs to the player already
// running, whose playlist takes them, instead of opening another window.
//
// The running player holds a lock and listens on a UNIX socket in a folder of
// its own under $XDG_RUNTIME_DIR (the folder 0700, the socket 0600, both
// checked to belong to the user). Without a usable runtime folder every start
// opens its own window, as it would without this.

#include <string>
#include <vector>

class PlaylistModel;
class wxTopLevelWindow;

// The socket's folder for a runtime folder, "" when runtimeDir is unusable:
// not absolute, not a folder of this user closed to others, or too long for
// a socket address. Creates the folder (0700) when missing.
std::string instanceFolder(const std::string& runtimeDir);

// A batch of paths as it crosses the socket, and back, with whether its songs
// are only to be added (--enqueue) rather than the first of them played.
// Decoding fails (false) on anything that is not a whole batch; a batch from
// a start that knows no --enqueue decodes as one to be played.
std::string encodeInstancePaths(const std::vector<std::string>& paths, bool enqueue = false);
bool decodeInstancePaths(const std::string& bytes, std::vector<std::string>& paths, bool* enqueue = nullptr);

// When another player of this user runs, sends it paths (the command line's,
// as bytes, made absolute against this process's working directory) and
// returns true: this start has nothing more to do. False when this process is
// the first, or the other player does not answer.
bool handOverToRunningInstance(const std::vector<std::string>& paths, bool enqueue = false);

// Sends paths (absolute, as bytes) to the player listening in folder (see
// instanceFolder) and waits until it has listed them; false when nobody
// listens there or answers. Blocks: not on the listening player's GUI thread.
bool sendToInstance(const std::string& folder, const std::vector<std::string>& paths, bool enqueue);

// Makes the playlist receive the songs of later starts (the first of them
// played unless they came with --enqueue), and raises the window, for as long
// as the window lives. Does nothing unless this process holds the lock
// (handOverToRunningInstance returned false after taking it).
void listenForLaterStarts(wxTopLevelWindow* window, PlaylistModel& playlist);

// Stops listening and gives up the lock, removing the socket and the lock
// file: a player that closes leaves nothing in the runtime folder. A start
// after this opens a window of its own. GUI thread.
void stopBeingTheFirstInstance();
