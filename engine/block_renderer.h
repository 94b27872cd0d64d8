#pragma once
// The ring of sample blocks between the song and the sound device, the bank
// renderer that fills it, and the pull through which the sound-device
// callback takes each block. Free of any toolkit: the window's
// MainFrame::RenderBank and MainFrame::AudioCallback call into it, and
// chorlet-render pulls its blocks the same way, so the file it writes is what
// the device is given. It works on a ring and a playing song it is handed,
// never on values of its own.
//
// Threads: the ring is used by one thread at a time and is not locked. The
// play thread renders bank 0 before the device starts; from then on only the
// sound-device thread touches it, through the callback, except while the
// device is paused for a seek (engine/song_seeker.h).
//
// Time: a song's samples are counted from its first one, over every pass of a
// repeated song. A straight render (from the start, as the player plays a song
// it was not asked to seek in) cuts them into blocks of BlockFrames from sample
// 0; after a seek the blocks start at the sample sought and follow every
// BlockFrames from there. Whatever the cut, a block's samples, its ticks and
// its lyric cue are those the song has at the block's first sample: the
// sequencer is called at the same samples however the blocks fall.

#include <cstdint>

class AdlibDriver;
class IssLyrics;
class OplChip;
class Song;
struct PlayControl;

constexpr int RingBanks = 2;
constexpr int BankBlocks = 20;
constexpr int BlockBytes = 1024;
constexpr int FrameBytes = 2;                         // one signed 16-bit mono frame
constexpr int BlockFrames = BlockBytes / FrameBytes;  // 512
constexpr int SampleRate = 22050;

// One voice of the driver over one block, as a view of the voices shows it.
struct VoiceGlance {
    // The song's instrument number of the timbre the voice holds, -1 when
    // the song gave it none (the mode's default timbre).
    int16_t instrument = -1;
    // The note its channel is tuned to (12 = C of the lowest octave), and
    // whether a note (or the drum) is held at the block's first sample.
    uint8_t note = 0;
    bool keyed = false;
    // The largest magnitude the voice's own output reached in the block,
    // muted or not (OplVoiceLevels): 0 is silence, 8168 the most there is.
    uint16_t peak = 0;
};

// Every voice of the song's mode over one block; filled only while the
// playback values ask for it (PlayControl::watchVoices).
struct BlockVoices {
    static constexpr int MaxVoices = 11;
    bool noted = false;  // false: nobody asked, the rest says nothing
    bool percussive = false;
    uint8_t count = 0;  // 9 melodic voices or 11 percussive
    VoiceGlance voice[MaxVoices];
};

struct BlockRing {
    // Bank-major: Blocks[bank][i]; nullptr while not allocated.
    int16_t* Blocks[RingBanks][BankBlocks] = {};
    // The song's elapsed ticks when the block's rendering began.
    int BlockTicks[RingBanks][BankBlocks] = {};
    // Index of the lyric cue that was next when the block's rendering began,
    // or -1 for none.
    int BlockLyric[RingBanks][BankBlocks] = {};
    // The song's sample at which the block begins, counted from its first.
    int64_t BlockSample[RingBanks][BankBlocks] = {};
    // The pass the block's first sample is heard in (0 for the first; a pass
    // begins at the sample where the song rewinds under RepeatThis, the
    // rewind counted) and the song's sample at which that pass began.
    int BlockPass[RingBanks][BankBlocks] = {};
    int64_t BlockPassStart[RingBanks][BankBlocks] = {};
    // How many of the block's samples belong to the song: all but in a last
    // block that a seek cut off the straight render's grid, which ends where
    // the straight render's last block ends.
    int BlockLength[RingBanks][BankBlocks] = {};
    // What the voices held at the block's first sample and their levels over
    // the block, when PlayControl::watchVoices was on as it was rendered.
    BlockVoices BlockVoiceView[RingBanks][BankBlocks] = {};
    int PlayBank = 0;
    int PlayIndex = 0;
    int EndBank = -1;     // bank of the song's last block, -1 until it is known
    int EndIndex = -1;    // index of the song's last block, -1 until it is known
    int LyricCursor = 0;  // first lyric cue that can still be next in this pass
    // Samples still to render before the sequencer is called again. 64-bit:
    // one delay of the slowest tempo a file can state runs far past 2^31.
    int64_t TickCarry = 0;
    int LastLyricLine = -1;  // the lyric line last handed to the viewer
    // Samples the sequencer's delays have come to since the current pass of
    // the song began; a pass that ends with none cannot advance time.
    int64_t PassSamples = 0;
    // The song's last block has been pulled; later pulls hand over nothing.
    bool EndPlayed = false;

    // Where the renderer stands, with the carries above: what a seek saves
    // and restores besides the chip, the driver and the sequencer.
    int64_t RenderedSamples = 0;  // the song's samples rendered so far, every pass counted
    int64_t PassStart = 0;        // RenderedSamples when the current pass began
    int Pass = 0;                 // passes begun before the current one
    // RenderedSamples when the sequencer ended the song (end marker without
    // repeat, or a song that cannot go on); -1 while it plays on.
    int64_t EndedAt = -1;
    // The lyric line on show once every block rendered so far has been
    // heard: LastLyricLine as the callback will leave it. -1 for none.
    int RenderLyricLine = -1;
};

// Cursors back to the start of a song: PlayBank, PlayIndex, LyricCursor,
// TickCarry, PassSamples, RenderedSamples, PassStart, Pass 0; EndBank,
// EndIndex, LastLyricLine, EndedAt, RenderLyricLine -1. Blocks are kept.
void ResetRenderState(BlockRing& ring);

// Allocates the 20 blocks of a bank (contents undefined). Returns false, with
// the bank left absent, when memory runs out.
bool AllocBank(BlockRing& ring, int bank);

// Frees every block of the bank that exists and marks it absent.
void FreeBank(BlockRing& ring, int bank);

// Whether all 20 blocks of a bank exist.
bool bankReady(const BlockRing& ring, int bank);

// The number of samples the renderer plays of the song from its start when it
// does not repeat: whole blocks, up to and including the block in which the
// song ends (its end, or the point where the renderer ends a song that cannot
// go on). Walks the song's events without a chip or a driver; the song itself
// is left as it was. Never allocates beyond one copy of the song; 0 when that
// copy cannot be made.
int64_t songLengthSamples(const Song& song);

// The parts of one playing song that the renderer and the seek engine work
// on: its sequencer, the chip and the voice driver it plays through, the
// playback values it reads and writes, and its lyrics (nullptr for none).
// The song ticks through this driver and these values. SongPlayer hands over
// its own (SongPlayer::playing); a song played ahead in the background brings
// copies of its own.
struct PlayingSong {
    Song& song;
    OplChip& chip;
    AdlibDriver& driver;
    PlayControl& control;
    const IssLyrics* lyrics;
};

// Renders the 20 blocks of one bank, bytes long each (at most BlockBytes),
// from the song through its chip, leaving out the voices the playback values
// mute (PlayControl::muteMask, taken as each block begins) and noting the
// voices with each block while they are watched. Does nothing unless the song's state is
// Playing, or SongEnded with the song's last block still to come (a seek
// that cut the grid elsewhere can leave the straight render's last block
// ending in the next block). Records the song's last block in
// EndBank/EndIndex when the song ends. Never allocates; always ends: an ended
// song, a tempo x ticks per beat of 0 and a repeated pass without any delay
// all finish the block from the chip.
void RenderBank(BlockRing& ring, const PlayingSong& song, int bytes, int bank);

// The sample at which the straight render's last block ends (its sound ends
// there), once the song has ended; -1 while it plays on.
int64_t songSoundEnd(const BlockRing& ring);

enum class SilentRender {
    Reached,   // RenderedSamples is now `until`
    SongOver,  // the song's sound ends at or before `until`; RenderedSamples is where it ends
    PassOver,  // the song began pass lastPass + 1 before `until`
    Stopped,   // the playback values no longer say Playing or SongEnded
};

// Renders the song on from RenderedSamples to the sample `until` without
// keeping the samples, taking at every block start of a straight render the
// steps RenderBank takes (the lyric cue, the line left on show), so that what
// it leaves behind at `until` is what a straight render has there. Nothing of
// the blocks or the play cursors is touched. Stops early as SilentRender says;
// a state left by PassOver or Stopped is of no use but to be replaced.
// Allocates nothing; any thread that owns the parts.
SilentRender renderSilently(BlockRing& ring, const PlayingSong& song, int64_t until, int lastPass);

// The block the callback is about to mix and what the displays show with it.
struct CallbackBlock {
    // The 512 samples to mix, or nullptr once the song's last block has been
    // pulled (the callback then mixes silence and updates nothing).
    const int16_t* samples = nullptr;
    // How many of them belong to the song: BlockFrames, but fewer in the last
    // block after a seek off the straight render's grid. The samples after
    // them are the chip ringing on; mix or write only these to play exactly
    // what the straight render plays.
    int frames = BlockFrames;
    int ticks = 0;  // BlockTicks of the block: the position slider's value
    // The block's first sample counted from the start of its pass (the
    // song's start, or where Repeat This last rewound it): the position a
    // seek is relative to (engine/song_seeker.h). SampleRate per second.
    int64_t position = 0;
    int lyricLine = -1;                        // a new line to show, or -1 when the line stays
    const unsigned char* lyricText = nullptr;  // its 64-byte record, when lyricLine >= 0
    // The song's last block: the state is Stopping now, and later pulls hand
    // over nothing.
    bool last = false;
    // The voices over the block (BlockRing::BlockVoiceView), or nullptr when
    // they were not watched as it was rendered.
    const BlockVoices* voices = nullptr;
};

// The sound-device callback's work on the ring for one block, the one way
// both the device and chorlet-render take the song's blocks: hands over the
// block (PlayBank, PlayIndex) with the lyric line to show with it (a cue
// whose line differs from LastLyricLine); then, at the song's last block,
// sets the state to Stopping and stays there; otherwise, after the first
// block of a bank, renders the other bank in blocks `bytes` long (BlockBytes
// for the device), and advances. The samples stay as they are until the next
// pull (or a seek): the bank rendered here is never the one handed over.
// Never allocates.
CallbackBlock pullBlock(BlockRing& ring, const PlayingSong& song, int bytes);

// The line a lyric cue shows: its line index, or -1 when cue is -1, the
// lyrics are absent or not loaded, or the cue names a line they lack.
int cueLine(const IssLyrics* lyrics, int cue);
