#include "engine/playlist_files.h"

#include "base/whole_file.h"
#include "engine/absolute_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// No real playlist comes near this; a file beside the songs that is larger
// is not read whole.
constexpr int64_t MaxPlaylistBytes = 16 << 20;

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && endsWithIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path a file: URL names, percent escapes decoded to bytes; empty
// when it names none (another host, an escape of a NUL).
std::string pathOfFileUrl(const std::string& url)
{
    std::string rest = url.substr(5);  // after "file:"
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return {};
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return {};
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            const char byte = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            if (byte == '\0')
                return {};
            path += byte;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// An entry as a path: URLs decoded or left out, relative paths joined to
// folder, each spelled as the playlist compares paths.
std::string entryPath(const std::string& entry, const std::string& folder)
{
    // A zero byte ends a name on the file system: as in a URL's %00, the
    // entry names no file (and would open one it does not name).
    if (entry.find('\0') != std::string::npos)
        return {};
    if (startsWithIgnoringCase(entry, "file:"))
        return lexicallyNormal(pathOfFileUrl(entry));
    // Any other scheme (http://, smb://) names no file here.
    const size_t colon = entry.find(':');
    if (colon != std::string::npos && colon > 1 && entry.find('/') > colon)
        return {};
    return absolutePath(entry, folder);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
        start = end + 1;
    }
    return result;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool hasPlaylistExtension(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return endsWithIgnoringCase(name, ".m3u") || endsWithIgnoringCase(name, ".m3u8") ||
           endsWithIgnoringCase(name, ".pls");
}

std::vector<std::string> playlistEntries(const std::string& text, const std::string& folder, bool pls)
{
    std::vector<std::string> entries;
    for (const std::string& raw : lines(text)) {
        std::string line = trimmed(raw);
        if (pls) {
            // FileN=entry; everything else (TitleN, LengthN, NumberOfEntries,
            // Version, [playlist]) says nothing about which songs.
            if (!startsWithIgnoringCase(line, "file"))
                continue;
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            line = trimmed(line.substr(equals + 1));
        } else if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.empty())
            continue;
        const std::string path = entryPath(line, folder);
        if (!path.empty())
            entries.push_back(path);
    }
    return entries;
}

bool readPlaylistFile(const std::string& path, std::vector<std::string>& entries)
{
    entries.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, MaxPlaylistBytes, bytes))
        return false;
    const size_t slash = path.find_last_of('/');
    // A list in the root names its neighbours from "/".
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    entries =
        playlistEntries(std::string(bytes.begin(), bytes.end()), folder, endsWithIgnoringCase(path, ".pls"));
    return true;
}

std::string fileUrl(const std::string& path)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // strchr finds the terminating zero too: a zero byte is escaped like any other.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            (byte != 0 && std::strchr("/-._~", c))) {
            url += c;
        } else {
            url += '%';
            url += Hex[byte >> 4];
            url += Hex[byte & 15];
        }
    }
    return url;
}

std::string m3uText(const std::vector<PlaylistItem>& items)
{
    const auto oneLine = [](std::string text) {
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        return text;
    };
    std::string text = "#EXTM3U\n";
    for (const PlaylistItem& item : items) {
        std::string name;
        if (!item.singer.empty() && !item.title.empty())
            name = item.singer + " - " + item.title;
        else if (!item.title.empty())
            name = item.title;
        else
            name = item.path.substr(item.path.find_last_of('/') + 1);
        text += "#EXTINF:" + std::to_string(item.seconds) + "," + oneLine(name) + "\n";
        // A path with a line break in it cannot be a line of its own: its
        // file URL names the same bytes.
        const bool breaks = item.path.find_first_of("\r\n") != std::string::npos;
        text +=
            (breaks && !item.path.empty() && item.path[0] == '/' ? fileUrl(item.path) : oneLine(item.path)) +
            "\n";
    }
    return text;
}

bool writeFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    std::string pattern = path + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string temporary = pattern;
    bool ok = ::fchmod(fd, 0644) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // On the disk before it takes the old file's name, so that a crash leaves
    // either file whole.
    ok = ok && ::fsync(fd) == 0;
    if (!ok)
        error = std::strerror(errno ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
