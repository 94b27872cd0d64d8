#pragma once
// What the sound-device callback mixes for a song, block by block from its
// start: the reference the offline renders (chorlet-render, the render
// session, the device stream) are held to. The song plays on a player,
// ring, playback values and driver of its own.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct CallbackPlay {
    std::string bank;
    std::string song;
    std::string lyrics;
    int repeat = NoRepeat;
    uint32_t muteMask = 0;
    size_t limit = 0;  // the samples to keep; 0 for every block up to the song's last
};

// Whole blocks as the callback takes them, cut at play.limit.
inline std::vector<int16_t> callbackSamples(const CallbackPlay& play)
{
    std::vector<int16_t> samples;
    BlockRing ring;
    PlayControl control;
    control.state = Playing;
    control.repeatMode = play.repeat;
    control.muteMask = play.muteMask;
    AdlibDriver driver;
    SongPlayer player(ring, control, driver);
    EXPECT_TRUE(player.load(play.bank, play.song, play.lyrics, nullptr));
    EXPECT_TRUE(player.startRendering());
    const PlayingSong song = player.playing();
    while (!play.limit || samples.size() < play.limit) {
        const CallbackBlock block = pullBlock(ring, song, BlockBytes);
        if (!block.samples)
            break;
        samples.insert(samples.end(), block.samples, block.samples + BlockFrames);
        if (block.last)
            break;
    }
    if (play.limit && samples.size() > play.limit)
        samples.resize(play.limit);
    return samples;
}
