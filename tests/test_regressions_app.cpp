// Songs found by fuzzing that once broke the renderer.

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "engine/block_renderer.h"
#include "engine/song_player.h"
#include "fixture_builder.h"

#include <gtest/gtest.h>

namespace {

// A tempo so high that one tick rounds to no sample at all: each delay of the
// song comes to 0 samples, so under RepeatThis its passes never advance time.
// The renderer once called the sequencer for ever inside one block.
TEST(RendererRegressions, RepeatedSongWhoseTicksRoundToNoSampleEndsInsteadOfHanging)
{
    struct Case {
        int basicTempo;
        int ticksPerBeat;
    };
    // 1323000 samples-per-minute x 2 < tempo x ticks per beat: a tick is under half a sample.
    const Case cases[] = {{65503, 96}, {60000, 255}, {27600, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basicTempo);
        FixtureFolder files;
        ImsHeaderFields header;
        header.basicTempo = c.basicTempo;
        header.ticksPerBeat = c.ticksPerBeat;
        ImsEventBuilder events;
        events.noteOn(0, 60, 100).wait(1).noteOff(0, 60).wait(1);
        header.totalTicks = events.totalTicks();
        const std::string song = files.writeSong("fast.ims", header, events.finish());

        BlockRing ring;
        PlayControl control{Playing, RepeatThis};
        AdlibDriver driver;
        SongPlayer player(ring, control, driver);
        ASSERT_TRUE(player.load("", song, "", nullptr));
        ASSERT_TRUE(player.startRendering());
        // The song cannot advance time, so it ends in the first bank.
        EXPECT_EQ(control.state.load(), SongEnded);
        EXPECT_EQ(ring.EndBank, 0);
        EXPECT_GE(ring.EndIndex, 0);
    }
}

}  // namespace
