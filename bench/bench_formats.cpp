// What the playlist does when a folder of songs is dropped on it: every song
// is loaded for its title and duration, and its lyrics for the singer.

#include "formats/ims_song.h"
#include "formats/iss_lyrics.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/save_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times loading a folder of generated songs from disk. One folder object writes its song and lyric
// files once, outside the timed loop, and keeps their base paths; each timed pass then walks those
// paths, parsing both files of every song with fresh objects. The folder is deleted when that
// static object is destroyed at exit.
constexpr int SongCount = 1000;

// A folder of songs of a realistic size: a few thousand notes, 16
// instruments, 60 lyric lines with a cue each. Removed at exit.
class SongFolder {
public:
    SongFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chorlet-bench-XXXXXX";
        // mkdtemp overwrites the trailing X's in place, so it needs a writable, NUL-terminated
        // copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return;
        root = buffer.data();

        ImsEventBuilder events;
        // Notes sound one at a time, each released before the next starts: i = 10 plays note 50 on
        // voice 1.
        for (int i = 0; i < 3000; ++i)
            events.noteOn(i % 9, 40 + i % 40, 100).wait(12).noteOff(i % 9, 40 + i % 40);
        const std::vector<uint8_t> eventBytes = events.finish();
        std::vector<std::string> instruments;
        for (int i = 0; i < 16; ++i)
            instruments.push_back("INSTR" + std::to_string(i));

        IssContent lyrics;
        lyrics.singer = "\x88\x61\x90\x61 Singer";
        for (int i = 0; i < 60; ++i) {
            // A cue's second value equals the index of the line pushed in the same pass, so cue 3
            // is {60, 3}.
            lyrics.cues.push_back({i * 20, i});
            lyrics.lines.push_back("\x88\x61\x90\x61 line " + std::to_string(i));
        }
        const std::vector<uint8_t> lyricBytes = writeIss(lyrics);

        // Songs differ only in their title; the event and lyric bytes are built once and reused.
        for (int i = 0; i < SongCount; ++i) {
            ImsHeaderFields header;
            header.title = "\x88\x61 Song " + std::to_string(i);
            header.totalTicks = events.totalTicks();
            const std::string base = root + "/song" + std::to_string(i);
            saveFile(base + ".ims", writeIms(header, eventBytes, instruments));
            saveFile(base + ".iss", lyricBytes);
            songs.push_back(base);
        }
    }
    ~SongFolder()
    {
        // The error_code overload reports a failed removal here instead of throwing
        // filesystem_error out of the destructor.
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    // Paths without extension; the reader appends .ims or .iss. Stays empty if no folder could be
    // made.
    std::vector<std::string> songs;
};

void BM_ListThousandSongsWithLyrics(benchmark::State& state)
{
    // Static, because the library may call this function several times while settling the
    // iteration count.
    static SongFolder folder;
    if (folder.songs.size() != SongCount) {
        state.SkipWithError("could not write the songs");
        return;
    }
    for (auto _ : state) {
        for (const std::string& base : folder.songs) {
            ImsSong song;
            song.setDriver(nullptr);
            song.load(base + ".ims");
            std::string title = song.title();
            int seconds = song.durationSeconds();
            IssLyrics lyrics;
            // Lyrics that fail to load give an empty singer.
            std::string singer = lyrics.load(base + ".iss") ? lyrics.singer() : std::string();
            benchmark::DoNotOptimize(title);
            benchmark::DoNotOptimize(seconds);
            benchmark::DoNotOptimize(singer);
        }
    }
    // Makes the reported rate songs per second: 5 iterations count as 5000 items.
    state.SetItemsProcessed(state.iterations() * SongCount);
}
BENCHMARK(BM_ListThousandSongsWithLyrics)->Unit(benchmark::kMillisecond);

}  // namespace
