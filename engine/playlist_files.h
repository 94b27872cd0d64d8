#pragma once
// Playlist files, the lists of songs that players and file managers hand each
// other: M3U and M3U8 (one entry a line, #EXTM3U/#EXTINF comments) and PLS
// (an INI-like [playlist] with File1=, File2=, ...). Entries are paths as
// bytes: a plain .m3u keeps the bytes as written, M3U8 and PLS are UTF-8,
// which are bytes too on a UTF-8 file system.

#include <cstdint>
#include <string>
#include <vector>

// Whether path names a playlist file by its extension (m3u, m3u8, pls) in any
// letter case.
bool hasPlaylistExtension(const std::string& path);

// The entries of a playlist file's text, in order, as paths: entries that are
// file:// URLs decoded (percent escapes; a host other than localhost names no
// local file and is left out), other URLs left out, relative entries resolved
// against folder (the playlist's own folder), each lexically normal (see
// lexicallyNormal). Blank lines, comments and #EXT lines are skipped; a UTF-8
// byte-order mark at the start and CR before LF are ignored. pls: the text is
// read as PLS, else as M3U.
std::vector<std::string> playlistEntries(const std::string& text, const std::string& folder, bool pls);

// Reads the playlist file at path (a regular file of at most 16 MiB, opened
// without blocking) and gives its entries; false when it cannot be read.
bool readPlaylistFile(const std::string& path, std::vector<std::string>& entries);

// The file:// URL of an absolute path: every byte but letters, digits, "/"
// and "-._~" written as %XX, so that the URL is ASCII whatever the name.
std::string fileUrl(const std::string& path);

// One song as a playlist file lists it.
struct PlaylistItem {
    std::string path;      // bytes
    int64_t seconds = -1;  // whole seconds; -1 when unknown
    std::string singer;    // UTF-8
    std::string title;     // UTF-8
};

// An extended M3U playlist: "#EXTM3U", then for each item an
// "#EXTINF:<seconds>,<singer> - <title>" line (the title alone without a
// singer, the file name without either) and its path. Lines end in LF; line
// breaks inside the texts become spaces, and an absolute path holding one is
// written as its file URL, so one item stays two lines.
std::string m3uText(const std::vector<PlaylistItem>& items);

// Writes bytes to path whole or not at all: a temporary file in the same
// folder, flushed to the disk, then renamed over path. False, with error set
// and nothing left behind, when any step fails.
bool writeFileWhole(const std::string& path, const std::string& bytes, std::string& error);
