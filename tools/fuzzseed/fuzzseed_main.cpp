// Writes small, valid-looking inputs for every fuzz harness, so that the
// fuzzers start from files that pass the loaders' checks and reach the
// sequencer, the driver, the chip and the glyph composer at once.
//
// Usage: chorlet-fuzzseed FUZZ_DIR   (writes FUZZ_DIR/corpus/<harness>/ and FUZZ_DIR/data/)

#include "tools/writers/bank_writer.h"
#include "tools/writers/ims_writer.h"
#include "tools/writers/iss_writer.h"
#include "tools/writers/rol_writer.h"
#include "tools/writers/save_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Johab text from codes: codes of 0x100 and more are two bytes, high first.
std::string codes(std::initializer_list<int> list)
{
    // A two-byte code puts its high byte first: Han followed by 'S' becomes D0 65 53.
    std::string text;
    for (int code : list) {
        if (code >= 0x100)
            text += static_cast<char>((code >> 8) & 0xFF);
        text += static_cast<char>(code & 0xFF);
    }
    return text;
}

// Johab syllables used below: ga, na, han, geul; and a special symbol pair.
constexpr int Ga = 0x8861, Na = 0x9061, Han = 0xD065, Geul = 0x8B69, Symbol = 0xD481;

// Operator values: ksl, mult, feedback, attack, sustain, sustaining, decay,
// release, level, am, vib, ksr, fm.
std::array<int, 28> timbre(std::array<int, 13> modulator, std::array<int, 13> carrier, int waveM = 0,
                           int waveC = 0)
{
    // Slots 0 to 12 take the modulator, 13 to 25 the carrier, and the last two the wave forms,
    // which follow both operators instead of sitting with their own.
    std::array<int, 28> values{};
    for (int i = 0; i < 13; ++i) {
        values[i] = modulator[i];
        values[13 + i] = carrier[i];
    }
    values[26] = waveM;
    values[27] = waveC;
    return values;
}

// Aliases refer to these entries by position, so PIANO1 has to stay first for the alias PIANO, and
// banks() takes entries 0, 1 and 2 for its smaller files. Songs go by name, so a renamed entry
// must be renamed in them too.
std::vector<BankInstrumentEntry> bankInstruments()
{
    return {
        {"PIANO1",
         timbre({0, 1, 3, 15, 4, 0, 3, 4, 20, 0, 0, 0, 0}, {0, 1, 0, 15, 5, 0, 2, 5, 0, 0, 0, 0, 0}),
         {0, 0}},
        {"BASS",
         timbre({1, 0, 5, 14, 7, 1, 4, 6, 10, 0, 0, 1, 0}, {0, 1, 0, 13, 6, 1, 3, 7, 0, 0, 0, 0, 0}, 1, 0),
         {0, 0}},
        {"FLUTE",
         timbre({0, 2, 7, 8, 2, 1, 1, 5, 30, 1, 1, 0, 1}, {0, 2, 0, 9, 3, 1, 1, 5, 0, 1, 1, 0, 1}, 0, 2),
         {0, 0}},
        {"SNARE",
         timbre({0, 0, 0, 15, 8, 0, 7, 8, 0, 0, 0, 0, 0}, {0, 1, 0, 15, 9, 0, 6, 7, 0, 0, 0, 0, 0}, 3, 3),
         {0, 0}},
        {"BDRUM",
         timbre({0, 0, 2, 15, 9, 0, 8, 9, 5, 0, 0, 0, 0}, {0, 0, 0, 15, 9, 0, 8, 9, 0, 0, 0, 0, 0}),
         {0, 0}},
    };
}

// Creates the directories on the way, so callers can name files in a tree that does not exist yet.
// A failed write is reported here, which leaves callers only the result to combine.
bool save(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    if (!saveFile(path.string(), bytes)) {
        std::fprintf(stderr, "chorlet-fuzzseed: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

bool banks(const fs::path& dir)
{
    const auto instruments = bankInstruments();
    // The bank has entries 0 to 4, so the alias at 40 points at nothing while the one at 0 is
    // good.
    bool ok = save(dir / "five_with_alias.bnk", writeBank(instruments, {{"PIANO", 0}, {"BADALIAS", 40}}));
    // &= evaluates its right side even when ok is already false, so one failed write does not keep
    // the later files from being tried.
    ok &= save(dir / "one.bnk", writeBank({instruments[0]}));
    ok &= save(dir / "empty.bnk", writeBank({}));
    Bytes cut = writeBank({instruments[1], instruments[2]});
    cut.resize(cut.size() - 7);  // the instrument table ends early
    ok &= save(dir / "cut.bnk", cut);
    return ok;
}

// Each song is a header plus an event list put together in time order, where wait() moves the time
// on. The header's totalTicks comes from the builder, so it has to be read after the last event
// has been added.
bool songs(const fs::path& dir)
{
    ImsHeaderFields header;
    header.title = codes({Han, Geul, ' ', 'S', 'o', 'n', 'g'});
    header.ticksPerBeat = 48;
    header.basicTempo = 120;

    ImsEventBuilder melody;
    melody.program(0, 0).program(1, 1).volume(0, 100).noteOn(0, 60, 100).noteOn(1, 36, 90).wait(24);
    // 8192 is the middle of the 0 to 16383 bend range that worstCaseSong uses, so the second call
    // takes the bend back.
    melody.pitchBend(0, 9000).wait(12).pitchBend(0, 8192).noteOff(0, 60).noteOn(0, 64, 110).wait(24);
    melody.tempo(1, 64).restrike(1, 38, 80).wait(48).noteOff(0, 64).noteOff(1, 38).wait(300);
    header.totalTicks = melody.totalTicks();
    // A program number is a position in this name list, not in the bank: program 1 on voice 1
    // means bass.
    bool ok = save(dir / "melodic.ims", writeIms(header, melody.finish(), {"piano1", "bass"}));

    // The copy carries the melodic song's length too, so totalTicks must be set again below.
    ImsHeaderFields drums = header;
    drums.title = codes({Ga, Na});
    drums.soundMode = 1;
    drums.ticksPerBeat = 96;
    drums.basicTempo = 200;
    ImsEventBuilder beat(false);
    beat.program(0, 0).program(6, 1).program(7, 1).program(8, 2).program(9, 2).program(10, 2);
    // Each round lasts 24 ticks, so four make 96, one beat. Voices 6 and 7 are released in every
    // round; 0, 8, 9 and 10 are struck again while their last note is still on.
    for (int i = 0; i < 4; ++i) {
        beat.noteOn(6, 36, 127).noteOn(7, 38, 100).noteOn(9, 42, 90).noteOn(0, 60 + i, 80).wait(12);
        beat.noteOff(6, 36).noteOff(7, 38).noteOn(8, 47, 70).noteOn(10, 49, 60).wait(12);
    }
    drums.totalTicks = beat.totalTicks();
    ok &= save(dir / "percussive.ims", writeIms(drums, beat.finish(), {"bdrum", "snare", "flute"}));

    // Names the bank lacks, voices past the last, a status the format skips.
    ImsHeaderFields odd = header;
    odd.title = codes({'A', 'B', 'C'});
    odd.basicTempo = 1;
    odd.ticksPerBeat = 1;
    ImsEventBuilder strange;
    // The voices used elsewhere end at 10, so 12 and 15 lie outside them.
    strange.program(12, 3).noteOn(15, 127, 127).raw(0xB0, {7, 100}).raw(0xD0, {5}).tempo(0, 0).wait(1);
    strange.tempo(255, 127).noteOn(3, 0, 1).wait(600).noteOff(3, 0);
    odd.totalTicks = strange.totalTicks();
    ok &= save(dir / "strange.ims", writeIms(odd, strange.finish(), {"nosuch", "piano1", "", "toolongname"}));

    ImsHeaderFields empty = header;
    empty.totalTicks = 0;
    ok &= save(dir / "empty_events.ims", writeIms(empty, ImsEventBuilder().finish(), {}));
    return ok;
}

// ROL songs naming the seed bank's instruments: a melodic one with tempo
// changes, a percussive one with every drum, and one with the odd things a
// reader must survive (floats that are not numbers, events out of order,
// notes of no duration and past their track's end, names the bank lacks).
bool rolSongs(const fs::path& dir)
{
    RolSongFields melodic;
    melodic.ticksPerBeat = 4;
    melodic.basicTempo = 120;
    melodic.tempoEvents = {{8, 1.5f}, {16, 0.75f}};
    melodic.voices.resize(11);
    // Each note is a pitch and a length in ticks, with pitch 0 as a rest. Notes carry no start
    // times, so the lengths alone place them: voices 0, 1 and 2 each sum to 20 ticks, which keeps
    // the tempo events at 8 and 16 inside the song.
    melodic.voices[0].notes = {{60, 2}, {62, 2}, {0, 1}, {64, 3}, {65, 4}, {67, 8}};
    melodic.voices[0].timbres = {{0, "piano1"}, {8, "FLUTE"}};
    melodic.voices[0].volumes = {{0, 1}, {4, 0.6f}};
    melodic.voices[0].pitches = {{2, 1.1f}, {6, 1}};
    melodic.voices[1].notes = {{36, 4}, {38, 4}, {41, 4}, {43, 8}};
    melodic.voices[1].timbres = {{0, "Bass"}};
    melodic.voices[2].notes = {{0, 4}, {72, 2}, {74, 2}, {76, 12}};
    melodic.voices[2].timbres = {{0, "PIANO"}};
    // Read, never played in melodic mode.
    melodic.voices[9].notes = {{50, 30}};
    melodic.voices[9].timbres = {{0, "SNARE"}};
    bool ok = save(dir / "melodic.rol", writeRol(melodic));

    RolSongFields drums;
    // The two formats number the modes the opposite way round: 0 is percussive here, 1 is
    // percussive in an IMS header.
    drums.mode = 0;
    drums.ticksPerBeat = 8;
    drums.basicTempo = 96.5f;
    drums.voices.resize(11);
    drums.voices[0].notes = {{60, 8}, {64, 8}};
    drums.voices[0].timbres = {{0, "PIANO1"}};
    drums.voices[6].timbres = {{0, "BDRUM"}};
    drums.voices[7].timbres = {{0, "SNARE"}};
    drums.voices[8].timbres = {{0, "SNARE"}};
    drums.voices[8].pitches = {{4, 1.5f}};  // a drum the bend does not reach
    // Every turn adds 4 ticks to each drum track (2 + 2, 1 + 3, 3 + 1 or four times 1), so the
    // tracks stay aligned and four turns match the 8 + 8 ticks of voice 0. A changed note length
    // needs a matching change to its rest.
    for (int beat = 0; beat < 4; ++beat) {
        drums.voices[6].notes.push_back({36, 2});
        drums.voices[6].notes.push_back({0, 2});
        drums.voices[7].notes.push_back({0, 2});
        drums.voices[7].notes.push_back({38, 2});
        drums.voices[8].notes.push_back({45 + beat, 1});
        drums.voices[8].notes.push_back({0, 3});
        drums.voices[9].notes.push_back({0, 3});
        drums.voices[9].notes.push_back({49, 1});
        drums.voices[10].notes.push_back({42, 1});
        drums.voices[10].notes.push_back({0, 1});
        drums.voices[10].notes.push_back({42, 1});
        drums.voices[10].notes.push_back({0, 1});
    }
    drums.voices[10].volumes = {{0, 0.5f}, {8, 0.8f}};
    ok &= save(dir / "percussive.rol", writeRol(drums));

    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    RolSongFields odd;
    odd.ticksPerBeat = 1;
    odd.basicTempo = 61.25f;
    odd.tempoEvents = {{12, 2}, {3, 0.25f}, {3, 4}};
    odd.voices.resize(11);
    // Lengths 0, 3, 0 and 2 put the last note at ticks 3 to 5, while the track is said to end at
    // 4.
    odd.voices[0].notes = {{60, 0}, {62, 3}, {0, 0}, {127, 2}};
    odd.voices[0].endTick = 4;  // the last note runs past it
    odd.voices[0].timbres = {{9, "nosuch"}, {0, "piano1"}, {9, "toolong"}};
    odd.voices[0].volumes = {{4, NaN}, {1, Inf}, {4, -Inf}};
    odd.voices[0].pitches = {{2, NaN}, {2, 3}, {1, -1}};
    // Pitch 200 lies above 127, the top of the MIDI note range, and the pitch event at 40 comes
    // long after the note has ended at tick 7.
    odd.voices[5].notes = {{200, 7}};
    odd.voices[5].pitches = {{40, 0.5f}};
    ok &= save(dir / "strange.rol", writeRol(odd));

    ok &= save(dir / "empty.rol", writeRol(RolSongFields{}));

    // So slow that a delay is the longest there is.
    RolSongFields slow;
    // The smallest positive float is still above zero, so a plain test for a zero tempo lets it
    // through, yet dividing 60 by it overflows a float to infinity.
    slow.basicTempo = std::numeric_limits<float>::denorm_min();
    slow.voices.resize(1);
    slow.voices[0].notes = {{60, 1}, {62, 1}};
    ok &= save(dir / "slow.rol", writeRol(slow));
    return ok;
}

// A cue is a time and a line index: -1 names no line, 0 to 2 pick the three lines, and 7 is past
// them. main() writes the same lyrics to the data directory, and in the song it makes for them one
// cue unit is 8 ticks, so its 96 ticks reach unit 12 and the cues at 20 and 40 come after its end.
IssContent lyricsContent()
{
    IssContent content;
    content.singer = codes({Han, Ga, Na});
    content.lines = {codes({Han, Geul, ' ', Ga, Na}), "Hello " + codes({Symbol, Ga}), codes({Geul})};
    content.cues = {{0, -1}, {3, 0}, {6, 1}, {9, 2}, {12, 7}, {20, -1}, {40, 0}};
    return content;
}

bool lyrics(const fs::path& dir)
{
    bool ok = save(dir / "three_lines.iss", writeIss(lyricsContent()));
    IssContent none;
    none.singer = "nobody";
    ok &= save(dir / "empty.iss", writeIss(none));
    IssContent unsorted = lyricsContent();
    // The times go backwards, 65535 is the largest unsigned 16-bit value, and -128 is the smallest
    // signed 8-bit one.
    unsorted.cues = {{9, 0}, {2, 1}, {65535, 2}, {0, -128}};
    ok &= save(dir / "unsorted.iss", writeIss(unsorted));
    return ok;
}

// Playlists as players and file managers write them: a kind byte (1: PLS,
// 0: M3U), then the text.
bool playlists(const fs::path& dir)
{
    auto kind = [](int pls, const std::string& body) {
        Bytes bytes{static_cast<uint8_t>(pls)};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    bool ok = save(dir / "extended.bin", kind(0, "#EXTM3U\n#EXTINF:123,Kim - Arirang\n/music/arirang.ims\n"
                                                 "#EXTINF:-1,Untitled\nsub/song.IMS\n"));
    // The percent codes begin with B3, which cannot start a UTF-8 sequence, so the decoded path is
    // not valid UTF-8. A byte order mark stands before #EXTM3U, and the lines end in CRLF.
    ok &= save(dir / "urls_crlf_bom.bin",
               kind(0, "\xEF\xBB\xBF#EXTM3U\r\nfile:///music/%B3%EB%B7%A1.ims\r\n"
                       "file://localhost/a%20b.ims\r\nhttp://example.org/x.ims\r\n"));
    // No header line, a blank line, spaces around a path, and no newline after the last entry.
    ok &= save(dir / "plain.bin", kind(0, "a.ims\n\n# a comment\n  ../up.ims  \n/abs/z.ims"));
    ok &= save(dir / "pls.bin", kind(1, "[playlist]\nFile1=a.ims\nTitle1=A\nLength1=12\nfile2 = /b.ims\n"
                                        "NumberOfEntries=2\nVersion=2\n"));
    return ok;
}

// Kept states: the state file, a zero byte, then the kept playlist.
bool keptStates(const fs::path& dir)
{
    // The state text holds no zero byte of its own, so the first zero marks where the playlist
    // starts.
    auto kept = [](const std::string& state, const std::string& playlist) {
        Bytes bytes(state.begin(), state.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), playlist.begin(), playlist.end());
        return bytes;
    };
    const std::string two = "#EXTM3U\n#EXTINF:65,Kim - Arirang\n/music/arirang.ims\n"
                            "#EXTINF:-1,b.ims\n/music/b.ims\n";
    bool ok =
        save(dir / "two_rows.bin", kept("# Kept by Chorlet between runs; the playlist is playlist.m3u.\n"
                                        "version=1\nrows=2\nlast-played=1\nrepeat=2\nvolume=100\n",
                                        two));
    ok &= save(dir / "none_played.bin",
               kept("version=1\nrows=0\nlast-played=none\nrepeat=0\nvolume=0\n", "#EXTM3U\n"));
    // The state claims three rows but the playlist holds two.
    ok &= save(dir / "truncated.bin", kept("version=1\nrows=3\nlast-played=0\nrepeat=1\nvolume=128\n", two));
    ok &= save(dir / "newer.bin", kept("version=2\nrows=2\nlast-played=0\nrepeat=1\nvolume=128\n", two));
    return ok;
}

bool hangulCode(const fs::path& dir)
{
    bool ok = save(dir / "johab.txt", text(codes({Han, Geul, ' ', Ga, Na, 'x', 0x8441, 0xD3BD})));
    // EUC-KR "ga han geul" and a letter.
    ok &= save(dir / "ks.txt", Bytes{0xB0, 0xA1, 0xC7, 0xD1, 0xB1, 0xDB, 0x20, 0xA4, 0xA1, 0x41});
    // 0x88 is the lead byte of Ga, 0x8861, here with no trail byte after it.
    ok &= save(dir / "cut_lead.txt", Bytes{0x41, 0x88});
    return ok;
}

// The font harness's input: text, layout, file sizes, fill, colours, font bytes.
Bytes fontInput(const std::string& line, int layout, int hanSize, int fill, int engSize, int specialSize,
                const Bytes& fontBytes)
{
    Bytes out;
    // The length is a single byte, so a line may take at most 255 bytes; the line hangulFont
    // mostly uses takes 12, two for each Johab code.
    out.push_back(static_cast<uint8_t>(line.size()));
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(static_cast<uint8_t>(layout));
    // Sizes go low byte first: 11520 = 0x2D00 is written as 00 2D. They are independent of
    // fontBytes, which holds at most three bytes in the seeds below.
    auto u16 = [&out](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    u16(hanSize);
    out.push_back(static_cast<uint8_t>(fill));
    u16(engSize);
    u16(specialSize);
    for (int v : {0x0F, 0x63, 0x9C, 0xFF, 0xA8, 0xE5, 0xF6, 0x80})
        out.push_back(static_cast<uint8_t>(v));
    out.insert(out.end(), fontBytes.begin(), fontBytes.end());
    return out;
}

bool hangulFont(const fs::path& dir)
{
    const std::string line = codes({Han, Geul, ' ', 'A', Ga, Symbol, Na});
    // Sizes: layout 0 = (8x20 + 4x22 + 4x28) x 32 bytes, 2 = 10 initial sets.
    bool ok = save(dir / "layout0.bin", fontInput(line, 0, 11520, 0x5A, 4096, 4096, Bytes{0xFF, 0x81, 0x42}));
    // Ten initial sets of 20 glyphs at 32 bytes need 6400 bytes alone, so 3000 cuts the file
    // short; 0xFFFF is the largest size u16 can carry.
    ok &= save(dir / "layout2_short.bin", fontInput(line, 2, 3000, 0xF0, 100, 0xFFFF, Bytes{1, 2, 3}));
    ok &= save(dir / "layout3.bin", fontInput(codes({Ga, Na, Symbol}), 3, 2560, 0x0F, 4096, 10, {}));
    ok &= save(dir / "bad_layout.bin", fontInput(line, 9, 11520, 0xAA, 0, 0, {}));
    return ok;
}

// Chip programs: op 6 reg value, op 2 count (count + 16 as u16), op 0 port value,
// op 3 port, op 4 timer, op 5 reset.
struct ChipProgram {
    // The clock choice must be the first byte, so the constructor writes it; what follows is a run
    // of ops with their arguments. The methods return *this so that a program can be written as
    // one chain.
    Bytes bytes;
    explicit ChipProgram(int clockChoice) { bytes.push_back(static_cast<uint8_t>(clockChoice)); }
    ChipProgram& reg(int r, int v)
    {
        bytes.insert(bytes.end(), {6, static_cast<uint8_t>(r), static_cast<uint8_t>(v)});
        return *this;
    }
    ChipProgram& render(int count)
    {
        // A count of 2000 becomes 2016 = 0x07E0, stored as E0 07. Two bytes hold counts from -16
        // to 65519.
        const int coded = count + 16;
        bytes.insert(bytes.end(), {2, static_cast<uint8_t>(coded & 0xFF), static_cast<uint8_t>(coded >> 8)});
        return *this;
    }
    ChipProgram& port(int p, int v)
    {
        bytes.insert(bytes.end(), {0, static_cast<uint8_t>(p), static_cast<uint8_t>(v)});
        return *this;
    }
    ChipProgram& read(int p)
    {
        bytes.insert(bytes.end(), {3, static_cast<uint8_t>(p)});
        return *this;
    }
    ChipProgram& timerOver(int t)
    {
        bytes.insert(bytes.end(), {4, static_cast<uint8_t>(t)});
        return *this;
    }
    ChipProgram& voice(int channel, int fnum, int block)
    {
        // Register offsets of each channel's modulator on an OPL2; the carrier sits 3 higher.
        // Channel 4 gives 9, so its 0x20 registers are 0x29 and 0x2C. The channel must be 0 to 8.
        static const int slotOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
        const int s = slotOffset[channel];
        reg(0x20 + s, 0x21).reg(0x23 + s, 0x01).reg(0x40 + s, 0x10).reg(0x43 + s, 0x00);
        reg(0x60 + s, 0xF3).reg(0x63 + s, 0xF4).reg(0x80 + s, 0x45).reg(0x83 + s, 0x37);
        reg(0xC0 + channel, 0x06).reg(0xA0 + channel, fnum & 0xFF);
        // Key-on (0x20) goes out last, once the registers above are set. With fnum 0x244 and block
        // 4, 0x44 has gone to the 0xA0 register and this one gets 0x20 | 0x10 | 2 = 0x32.
        return reg(0xB0 + channel, 0x20 | (block << 2) | ((fnum >> 8) & 3));
    }
};

bool chip(const fs::path& dir)
{
    // Register 0x01 with 0x20 allows wave form selection. Writing 0x11 to 0xB0 clears the key-on
    // bit, so channel 0 is released during the second render while channel 4 stays keyed on.
    bool ok = save(dir / "two_voices.bin", ChipProgram(0)
                                               .reg(0x01, 0x20)
                                               .voice(0, 0x244, 4)
                                               .voice(4, 0x181, 5)
                                               .render(2000)
                                               .reg(0xB0, 0x11)
                                               .render(1500)
                                               .bytes);
    // Channels 6 to 8 supply the operators of the rhythm section, so they are set up first. 0x3F
    // turns rhythm mode on with all five drums, 0xE0 keeps the mode but lets the drums go and sets
    // both depth bits, and 0x2A strikes snare and cymbal.
    ok &= save(dir / "rhythm.bin", ChipProgram(0)
                                       .voice(6, 0x200, 3)
                                       .voice(7, 0x150, 4)
                                       .voice(8, 0x1C0, 4)
                                       .reg(0xBD, 0x3F)
                                       .render(1000)
                                       .reg(0xBD, 0xE0)
                                       .render(800)
                                       .reg(0xBD, 0x2A)
                                       .render(500)
                                       .bytes);
    // Register 0x04 with 0x03 starts both timers and with 0x80 clears their flags, so the second
    // status read follows a clear. Register 0x08 with 0x80 selects the speech mode, in which an
    // overflow of the first timer keys the channels; hence the last overflow is followed by a
    // render.
    ok &= save(dir / "timers.bin", ChipProgram(1)
                                       .reg(0x02, 0x80)
                                       .reg(0x03, 0x10)
                                       .reg(0x04, 0x03)
                                       .timerOver(0)
                                       .read(0)
                                       .timerOver(1)
                                       .reg(0x04, 0x80)
                                       .read(0)
                                       .reg(0x08, 0x80)
                                       .timerOver(0)
                                       .render(64)
                                       .bytes);
    // Port 0 takes a register number and port 1 its value, so the first four calls write 0x20 to
    // 0x01 and 0x03 to 0xE0. The 0xC1 for register 0x22 must come after voice(2, ...), which
    // writes 0x21 to the same register.
    ok &= save(dir / "ports_waves.bin", ChipProgram(2)
                                            .port(0, 0x01)
                                            .port(1, 0x20)
                                            .port(0, 0xE0)
                                            .port(1, 0x03)
                                            .voice(2, 0x300, 6)
                                            .reg(0xE3, 2)
                                            .reg(0xBD, 0xC0)
                                            .reg(0x22, 0xC1)
                                            .render(3000)
                                            .bytes);
    ChipProgram resetting(7);
    resetting.voice(1, 0x100, 2).render(300);
    // Reset has no builder method, so its op byte is appended directly. No register is written
    // again, so the second render starts from the reset state.
    resetting.bytes.push_back(5);
    resetting.render(300);
    ok &= save(dir / "reset_rate0.bin", resetting.bytes);
    return ok;
}

// The densest song the soak run plays: percussive mode, every voice struck
// again on every tick with a new volume, the melodic voices bent, programs
// changed every 16 ticks and a tempo event (keeping the basic tempo) every 8,
// for `ticks` ticks of one tick each. Instruments are STANDARD.BNK's.
Bytes worstCaseSong(int ticks)
{
    ImsHeaderFields header;
    header.title = "Worst case";
    header.soundMode = 1;
    header.ticksPerBeat = 96;
    header.basicTempo = 240;
    ImsEventBuilder events;
    // The first four are melodic and the other five are drums in voice order from 6; the program
    // numbers below depend on that split.
    const std::vector<std::string> instruments = {"SYNLEAD1", "SYNBASS1", "SYNPAD1", "GLOCK1", "BDRUM1",
                                                  "SNARE1",   "TOM1",     "CYMBAL1", "HIHAT1"};
    for (int t = 0; t < ticks; ++t) {
        // The melodic voices rotate through instruments 0 to 3: at tick 16 voice 3 gets (3 + 1) %
        // 4 = 0, SYNLEAD1.
        if (t % 16 == 0)
            for (int voice = 0; voice < 6; ++voice)
                events.program(voice, (voice + t / 16) % 4);
        if (t % 16 == 0)
            for (int voice = 6; voice < 11; ++voice)
                events.program(voice, 4 + (voice - 6));
        if (t % 8 == 0)
            events.tempo(1, 0);
        for (int voice = 0; voice < 11; ++voice) {
            // Notes stay within 36 to 95 and volumes within 40 to 127. At tick 10 voice 2 plays 36
            // + (70 + 10) % 60 = 56.
            const int note = 36 + (t * 7 + voice * 5) % 60;
            events.noteOn(voice, note, 40 + (t * 13 + voice * 11) % 88);
            if (voice < 6)
                events.pitchBend(voice, (t * 977 + voice * 1201) % 16384);
        }
        events.wait(1);
        // Only the even voices are released; the odd ones are struck again while still on. The
        // formula must match the note-on above, or the release names another note.
        for (int voice = 0; voice < 11; voice += 2)
            events.noteOff(voice, 36 + (t * 7 + voice * 5) % 60);
    }
    header.totalTicks = events.totalTicks();
    return writeIms(header, events.finish(), instruments);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which makes a song without events.
    if (argc == 4 && std::string(argv[1]) == "--worst-case")
        return save(argv[3], worstCaseSong(std::atoi(argv[2]))) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: chorlet-fuzzseed FUZZ_DIR\n"
                             "       chorlet-fuzzseed --worst-case TICKS SONG.ims\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path corpus = root / "corpus";
    // A failed write turns the exit code into 1 but the remaining seeds are still attempted; 2 is
    // kept for wrong usage.
    bool ok = banks(corpus / "instrument_bank");
    ok &= songs(corpus / "ims_song");
    ok &= rolSongs(corpus / "rol_song");
    ok &= lyrics(corpus / "iss_lyrics");
    ok &= hangulCode(corpus / "hangul_code");
    ok &= hangulFont(corpus / "hangul_font");
    ok &= chip(corpus / "opl_chip");
    ok &= playlists(corpus / "playlist_files");
    ok &= keptStates(corpus / "saved_state");
    // The song harness binds to this bank and shows these lyrics.
    ok &= save(root / "data" / "fuzz.bnk", writeBank(bankInstruments(), {{"PIANO", 0}}));
    ok &= save(root / "data" / "fuzz.iss", writeIss(lyricsContent()));
    // The lyrics harness shows its lyrics over this song: a note every 8 ticks
    // (one cue unit), 96 ticks at a quick tempo.
    ImsHeaderFields header;
    header.title = "Cue walk";
    header.ticksPerBeat = 240;
    header.basicTempo = 250;  // 22 samples a tick: the whole song in 33 blocks of 64 samples
    ImsEventBuilder steps;
    steps.program(0, 0);
    for (int i = 0; i < 12; ++i)
        steps.noteOn(0, 60 + i, 90).wait(4).noteOff(0, 60 + i).wait(4);
    header.totalTicks = steps.totalTicks();
    ok &= save(root / "data" / "fuzz.ims", writeIms(header, steps.finish(), {"piano1"}));
    // The bank harness plays its bank with this song: every seed bank name on
    // melodic and drum voices, so that fuzzed timbre bytes reach the driver
    // and the chip.
    ImsHeaderFields drums;
    drums.title = "Bank walk";
    drums.soundMode = 1;
    drums.ticksPerBeat = 240;
    drums.basicTempo = 250;
    ImsEventBuilder walk;
    // Five names go round eleven voices, so voices 0, 5 and 10 share piano1.
    for (int voice = 0; voice < 11; ++voice)
        walk.program(voice, voice % 5);
    for (int i = 0; i < 4; ++i) {
        for (int voice = 0; voice < 11; ++voice)
            walk.noteOn(voice, 40 + voice * 3 + i, 100);
        // Voices 0 to 3 are bent in turn, to 0, 4096, 8192 and 12288. Each round holds its notes
        // for 6 ticks and rests for 2, so the song lasts 32.
        walk.pitchBend(i, 4096 * i).wait(6);
        for (int voice = 0; voice < 11; ++voice)
            walk.noteOff(voice, 40 + voice * 3 + i);
        walk.wait(2);
    }
    drums.totalTicks = walk.totalTicks();
    ok &= save(root / "data" / "bankwalk.ims",
               writeIms(drums, walk.finish(), {"piano1", "bass", "flute", "snare", "bdrum"}));
    return ok ? 0 : 1;
}
