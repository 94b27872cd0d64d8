/*
 * Turns in-memory descriptions into files inside a temporary folder that lives as long as its
 * FixtureFolder. The typed write methods encode their content with a format writer and pass the
 * bytes to writeBytes, which saves them under the folder and returns the path. writeCollection and
 * writeHeldNote build whole songs on top of these, and writeCollection also returns the values a
 * player should show for each song, so its files and its expectations come from the same table.
 */
#include "fixture_builder.h"

#include "tools/writers/byte_put.h"
#include "tools/writers/save_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string johabText(std::initializer_list<int> codes)
{
    std::string text;
    for (int code : codes) {
        // 0xB461 becomes the bytes B4 61, while 0x41 becomes the single byte 41.
        if (code >= 0x100)
            text += static_cast<char>((code >> 8) & 0xFF);
        text += static_cast<char>(code & 0xFF);
    }
    return text;
}

FixtureFolder::FixtureFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chorlet-fixture-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the X's in place, hence the writable, null-terminated copy of the pattern.
    // On failure root stays empty, which the destructor takes as nothing to remove.
    if (mkdtemp(buffer.data()))
        root = buffer.data();
}

FixtureFolder::~FixtureFolder()
{
    if (root.empty())
        return;
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string FixtureFolder::path(const std::string& name) const
{
    return root + "/" + name;
}

std::string FixtureFolder::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string target = path(name);
    saveFile(target, bytes);
    return target;
}

std::string FixtureFolder::writeBank(const std::string& name,
                                     const std::vector<BankInstrumentEntry>& instruments,
                                     const std::vector<BankAliasEntry>& aliases) const
{
    // The :: picks the bank writer's free function, which the member of the same name would
    // otherwise hide.
    return writeBytes(name, ::writeBank(instruments, aliases));
}

std::string FixtureFolder::writeSong(const std::string& name, const ImsHeaderFields& header,
                                     const std::vector<uint8_t>& events,
                                     const std::vector<std::string>& instruments) const
{
    return writeBytes(name, writeIms(header, events, instruments));
}

std::string FixtureFolder::writeLyrics(const std::string& name, const IssContent& content) const
{
    return writeBytes(name, writeIss(content));
}

std::string FixtureFolder::writeRolSong(const std::string& name, const RolSongFields& song) const
{
    return writeBytes(name, writeRol(song));
}

void patchU16(std::vector<uint8_t>& bytes, size_t at, int value)
{
    putU16(bytes, at, value);
}

void patchU32(std::vector<uint8_t>& bytes, size_t at, int64_t value)
{
    putU32(bytes, at, value);
}

namespace {

// One row of the collection. Each Johab text is paired with the UTF-8 text it should be shown as,
// so the two must be changed together.
struct CollectionEntry {
    std::string folder, stem, songExtension, bankExtension, lyricsExtension;
    std::string fileShown;
    std::string title;  // Johab
    std::string titleShown;
    std::string singer;  // Johab
    std::string singerShown;
    std::string instrument;
    // At least 1, or the wait after the tempo change would be negative.
    int seconds;  // the last event falls exactly here
};

}  // namespace

std::vector<CollectionSong> writeCollection(const FixtureFolder& folder)
{
    // 아리랑 and 노래 in EUC-KR: a folder and a file name that are not UTF-8.
    const std::string arirangEucKr = "\xBE\xC6\xB8\xAE\xB6\xFB";
    const std::string songEucKr = "\xB3\xEB\xB7\xA1";
    // In byte order: "DOS" < "Mixed" < "lower" < the EUC-KR folder (bytes >= 0x80).
    const std::vector<CollectionEntry> entries = {
        {"DOS", "ARIRANG", "IMS", "BNK", "ISS", "ARIRANG.IMS", johabText({0xB461, 0x9FA1, 0x9C77}), "아리랑",
         johabText({0xB461, 0x8861}), "아가", "DOSORGAN", 12},
        {"Mixed/Sub", "Arirang", "Ims", "Bnk", "Iss", "Arirang.Ims", johabText({0x8B61, 0x9481}), "그대",
         johabText({0xA3A5, 0xB461}), "민아", "MIXORGAN", 7},
        {"lower", "rain", "ims", "bnk", "iss", "rain.ims", johabText({0xB461, 0xA7A1}), "아비", "Rain",
         "Rain", "RAINORG", 3},
        {arirangEucKr, songEucKr, "ims", "bnk", "iss", "노래.ims", johabText({0x91A1, 0x9C81}), "노래",
         johabText({0xD065}), "한", "KRORGAN", 65},
    };
    std::vector<CollectionSong> songs;
    for (const CollectionEntry& e : entries) {
        // Creates the missing parents too, as Mixed/Sub needs.
        std::filesystem::create_directories(folder.path(e.folder));
        const std::string base = e.folder + "/" + e.stem + ".";
        OperatorSpec op{.mult = 1, .attack = 15, .sustaining = 1, .release = 4, .level = 10};
        folder.writeBank(base + e.bankExtension, {{e.instrument, timbreValues(op, op)}});

        // Tempo 120 and 48 ticks a beat: 96 ticks a second. Half way a tempo
        // event doubles it; its own delay (a second) still counts at 120, as a
        // tempo event takes effect from the next delay on, and the rest of the
        // song moves at 192 ticks a second.
        ImsHeaderFields header;
        header.title = e.title;
        header.totalTicks = 96 * e.seconds;  // what the song would take at 120 throughout
        // The odd second goes to the second half: 7 splits into 3 and 4. The waits are then 288
        // ticks at 96 a second (3 s), 96 more at the old tempo (1 s) and 576 at 192 a second (3
        // s), 7 s in all.
        const int firstHalf = e.seconds / 2;
        const int secondHalf = e.seconds - firstHalf;
        ImsEventBuilder events;
        events.program(0, 0).noteOn(0, 60, 127).wait(firstHalf * 96);
        events.tempo(2, 0).wait(96).noteOn(0, 64, 127).wait((secondHalf - 1) * 192).noteOff(0, 64);
        const std::string path =
            folder.writeSong(base + e.songExtension, header, events.finish(), {e.instrument});

        IssContent lyrics;
        lyrics.singer = e.singer;
        lyrics.lines = {e.title};
        lyrics.cues = {{0, 0}};
        folder.writeLyrics(base + e.lyricsExtension, lyrics);

        // The last event comes at e.seconds exactly; the player plays on to
        // the end of the block it falls in.
        const int64_t at = int64_t(e.seconds) * 22050;
        char duration[16];
        std::snprintf(duration, sizeof duration, "%02d:%02d", e.seconds / 60, e.seconds % 60);
        // Keeps the dot, so an extension can be appended directly.
        const std::string stemShown = e.fileShown.substr(0, e.fileShown.rfind('.') + 1);
        // The values follow the field order of CollectionSong. The title comes again at the end
        // because it is also the only lyrics line.
        songs.push_back({path, e.fileShown, e.titleShown, e.singerShown, duration, (at / 512 + 1) * 512,
                         e.stem + "." + e.bankExtension, stemShown + e.bankExtension,
                         stemShown + e.lyricsExtension, e.titleShown});
    }
    return songs;
}

std::string writeHeldNote(const FixtureFolder& folder, const std::string& name, int minutes)
{
    ImsHeaderFields header;
    header.ticksPerBeat = 1;
    header.basicTempo = 10;
    ImsEventBuilder events;
    // One tick a beat at ten beats a minute makes ten ticks a minute, so 3 minutes are 30 ticks.
    events.noteOn(0, 60, 127).wait(10 * minutes).noteOff(0, 60);
    return folder.writeSong(name, header, events.finish(), {});
}
