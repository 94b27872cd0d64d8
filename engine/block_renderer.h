#pragma once
// The ring of sample blocks between the song and the sound device, the bank
// renderer that fills it, and the per-block logic of the sound-device
// callback. Free of any toolkit: the window's MainFrame::RenderBank and
// MainFrame::AudioCallback call into it, and so does chorlet-render, so the
// file it writes is what the device is given.
//
// Threads: the ring is used by one thread at a time and is not locked. The
// play thread renders bank 0 before the device starts; from then on only the
// sound-device thread touches it, through the callback.

#include <cstdint>

class SongPlayer;
class ImsSong;
class IssLyrics;

constexpr int RingBanks = 2;
constexpr int BankBlocks = 20;
constexpr int BlockBytes = 1024;
constexpr int FrameBytes = 2;                         // one signed 16-bit mono frame
constexpr int BlockFrames = BlockBytes / FrameBytes;  // 512
constexpr int SampleRate = 22050;

struct BlockRing {
    // Bank-major: Blocks[bank][i]; nullptr while not allocated.
    int16_t* Blocks[RingBanks][BankBlocks] = {};
    // The song's elapsed ticks when the block's rendering began.
    int BlockTicks[RingBanks][BankBlocks] = {};
    // Index of the lyric cue that was next when the block's rendering began,
    // or -1 for none.
    int BlockLyric[RingBanks][BankBlocks] = {};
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
    // The song's last block has been mixed; later callbacks mix silence.
    bool EndPlayed = false;
};

// The one ring the player uses.
extern BlockRing PlaybackRing;

// Cursors back to the start of a song: PlayBank, PlayIndex, LyricCursor,
// TickCarry 0; EndBank, EndIndex, LastLyricLine -1. Blocks are kept.
void ResetRenderState(BlockRing& ring);

// Allocates the 20 blocks of a bank (contents undefined). Returns false, with
// the bank left absent, when memory runs out.
bool AllocBank(BlockRing& ring, int bank);

// Frees every block of the bank that exists and marks it absent.
void FreeBank(BlockRing& ring, int bank);

// Whether all 20 blocks of a bank exist.
bool bankReady(const BlockRing& ring, int bank);

// Samples for a delay of ticks at q = tempo x ticks per beat, rounded to the
// nearest whole sample (halves up). q must be positive.
int64_t ticksToSamples(int64_t ticks, int64_t q);

// The number of samples the renderer plays of the song from its start when it
// does not repeat: whole blocks, up to and including the block in which the
// song ends (its end marker, or the point where the renderer ends a song that
// cannot go on). Walks the song's events without a chip or a driver; the song
// itself is left as it was. Never allocates beyond one copy of the song.
int64_t songLengthSamples(const ImsSong& song);

// Renders the 20 blocks of one bank, bytes long each (at most BlockBytes),
// from the player's song and chip. Does nothing unless the player's state is Playing.
// Records the song's last block in EndBank/EndIndex when the song ends.
// Never allocates; always ends: an ended song, a tempo x ticks per beat of 0
// and a repeated pass without any delay all finish the block from the chip.
void RenderBank(BlockRing& ring, SongPlayer& player, int bytes, int bank);

// The block the callback is about to mix and what the displays show with it.
struct CallbackBlock {
    // The 512 samples to mix, or nullptr once the song's last block has been
    // mixed (the callback then mixes silence and updates nothing).
    const int16_t* samples = nullptr;
    int ticks = 0;                             // BlockTicks of the block: the position slider's value
    int lyricLine = -1;                        // a new line to show, or -1 when the line stays
    const unsigned char* lyricText = nullptr;  // its 64-byte record, when lyricLine >= 0
};

// Callback steps before the mix: picks (PlayBank, PlayIndex) and decides the
// lyric line (a cue whose line differs from LastLyricLine, its index inside
// the lyrics' lines). lyrics may be nullptr.
CallbackBlock takeBlock(BlockRing& ring, const IssLyrics* lyrics);

// Callback steps after the mix: at the song's last block sets the player's state to
// Stopping and returns true without advancing; otherwise renders the other
// bank after the first block of a bank, advances, and returns false.
bool finishBlock(BlockRing& ring, SongPlayer& player, int bytes);
