// A playlist file from arbitrary bytes. Input: one byte choosing the kind
// (bit 0 set: PLS, else M3U), then the file's text. Drives playlistEntries
// against a folder, readPlaylistFile on the same bytes as a file, fileUrl and
// the reading back of each entry's URL, and m3uText of the entries read
// again.

#include "engine/playlist_files.h"
#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool pls = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Relative entries are resolved against the folder: every entry is a
    // whole absolute path, and none holds a zero byte, which would end it.
    const std::vector<std::string> entries = playlistEntries(text, "/music", pls);
    for (const std::string& entry : entries)
        if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos)
            std::abort();

    // The same bytes read as a file beside the entries' folder.
    static const FuzzInputFile m3u("list.m3u"), plsFile("list.pls");
    const FuzzInputFile& file = pls ? plsFile : m3u;
    if (file.write(data + 1, size - 1)) {
        std::vector<std::string> read;
        if (!readPlaylistFile(file.path(), read))
            std::abort();
        const std::string folder = file.path().substr(0, file.path().rfind('/'));
        if (read != playlistEntries(text, folder, pls))
            std::abort();
    }

    // A file URL is ASCII and names the same bytes.
    std::vector<PlaylistItem> items;
    for (const std::string& entry : entries) {
        const std::string url = fileUrl(entry);
        for (const char c : url)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
                std::abort();
        if (playlistEntries(url + "\n", "/", false) != std::vector<std::string>{entry})
            std::abort();
        items.push_back({entry, -1, "", ""});
    }
    // What the player keeps lists one song for each item, whatever its name.
    if (playlistEntries(m3uText(items), "/", false).size() != items.size())
        std::abort();
    return 0;
}
