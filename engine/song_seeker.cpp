#include "engine/song_seeker.h"

#include "base/play_state.h"
#include "driver/adlib_driver.h"
#include "formats/iss_lyrics.h"
#include "formats/song.h"
#include "opl/opl_chip.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <system_error>

namespace {

// Far beyond any song's sound, and far from overflowing when added to a
// pass start.
constexpr int64_t FarthestPosition = INT64_MAX / 4;

// How often a worker that stopped at the song's end marker looks whether
// Repeat This was chosen meanwhile: the repeat mode is a polled value.
constexpr auto RepeatPoll = std::chrono::milliseconds(500);

}  // namespace

// The worker's own song: a copy of the one sought in, playing through a chip,
// driver and playback values of its own.
struct SongSeeker::Ahead {
    PlayControl control;
    AdlibDriver driver;
    std::unique_ptr<Song> song;
    BlockRing ring;
    OplChipPointer chip;
};

SongSeeker::SongSeeker(BlockRing& ring, const PlayingSong& song) : SongSeeker(ring, song, Settings{}) {}

SongSeeker::SongSeeker(BlockRing& ring, const PlayingSong& song, const Settings& settings)
    : ring(ring), song(song), settings(settings),
      capacity(std::max<size_t>(settings.memoryLimit / sizeof(PlaybackCheckpoint), 1) - 1),
      anchorTime(std::chrono::steady_clock::now())
{
    // Rendering begins by giving the ring its blocks.
    if (bankReady(ring, 0) || bankReady(ring, 1))
        return;
    // The song as startRendering finds it: chip and driver reset for it, the
    // sequencer before its first event, the running status the song before
    // left behind, and the renderer at its start.
    const BlockRing fresh;
    start = captureCheckpoint(fresh, song);
    start.state = Playing;
    usable = true;
    if (!settings.playAhead || settings.interval < 1)
        return;

    std::unique_ptr<Ahead> own(new (std::nothrow) Ahead);
    if (!own)
        return;
    own->chip.reset(OplChip::create(song.chip.clock, song.chip.rate));
    if (!own->chip)
        return;
    own->song = song.song.clone();
    if (!own->song)
        return;
    own->driver.chip = own->chip.get();
    own->song->setDriver(&own->driver);
    own->song->setControl(own->control);
    ahead = std::move(own);
    workerState = WorkerState::Running;
    try {
        worker = std::thread(&SongSeeker::workAhead, this);
    } catch (const std::system_error&) {
        workerState = WorkerState::Gone;
        ahead.reset();
    }
}

SongSeeker::~SongSeeker()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        cancelled = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
    ahead.reset();
}

int64_t SongSeeker::heardPosition() const
{
    if (!usable || !bankReady(ring, 0) || !bankReady(ring, 1))
        return 0;
    const int bank = ring.PlayBank;
    const int index = ring.PlayIndex;
    return ring.BlockSample[bank][index] - ring.BlockPassStart[bank][index];
}

SeekResult SongSeeker::seek(int64_t position)
{
    if (!usable)
        return {};
    const int state = song.control.state.load();
    if ((state != Playing && state != SongEnded) || ring.EndPlayed || !bankReady(ring, 0) ||
        !bankReady(ring, 1))
        return {};
    const int bank = ring.PlayBank;
    const int index = ring.PlayIndex;
    const int64_t target =
        ring.BlockPassStart[bank][index] + std::clamp<int64_t>(position, 0, FarthestPosition);
    return seekFrom(target, ring.BlockPass[bank][index]);
}

SeekResult SongSeeker::seekFromStart(int64_t sample)
{
    const int state = song.control.state.load();
    if (!usable || (state != Playing && state != SongEnded) || !bankReady(ring, 0) || !bankReady(ring, 1))
        return {};
    return seekFrom(std::clamp<int64_t>(sample, 0, FarthestPosition), 0);
}

SeekResult SongSeeker::seekBy(int64_t offset)
{
    return seek(heardPosition() + std::clamp<int64_t>(offset, -FarthestPosition, FarthestPosition));
}

SeekResult SongSeeker::seekFrom(int64_t target, int heardPass)
{
    // Checkpoints of the next pass are where this song goes only if it
    // repeats at the end of this one.
    const bool repeats = song.control.repeatMode.load() == RepeatThis;
    const PlaybackCheckpoint before = captureCheckpoint(ring, song);
    const PlaybackCheckpoint from = nearestCheckpoint(target, repeats ? heardPass + 1 : heardPass);
    if (!restoreCheckpoint(ring, song, from))
        return {};
    const SilentRender rendered = renderSilently(ring, song, target, heardPass + 1);
    if (rendered == SilentRender::Stopped)
        return {};
    if (rendered != SilentRender::Reached) {
        // Past the end: the song goes on as if nothing was asked.
        restoreCheckpoint(ring, song, before);
        SeekResult result;
        result.outcome = SeekOutcome::PastEnd;
        return result;
    }

    // The ring starts over at the target; the blocks of before are never heard.
    ring.PlayBank = 0;
    ring.PlayIndex = 0;
    ring.EndBank = -1;
    ring.EndIndex = -1;
    ring.EndPlayed = false;
    const int lineBefore = ring.RenderLyricLine;
    RenderBank(ring, song, BlockBytes, 0);
    // The line heard at the target: the first block's own, or the one the
    // blocks before it left on show. The window shows it now, so the
    // callback must not hand it over once more.
    const int firstLine = cueLine(song.lyrics, ring.BlockLyric[0][0]);
    const int line = firstLine >= 0 ? firstLine : lineBefore;
    ring.LastLyricLine = line;

    SeekResult result;
    result.outcome = SeekOutcome::Moved;
    result.position = ring.BlockSample[0][0] - ring.BlockPassStart[0][0];
    result.ticks = ring.BlockTicks[0][0];
    result.lyricLine = line;
    result.lyricText = line >= 0 ? song.lyrics->line(line) : nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        anchorSample = target;
        anchorTime = std::chrono::steady_clock::now();
        // A worker waiting for room may find some now: until it has looked
        // again, it counts as at work.
        if (workerState == WorkerState::Waiting)
            workerState = WorkerState::Running;
    }
    changed.notify_all();
    return result;
}

PlaybackCheckpoint SongSeeker::nearestCheckpoint(int64_t target, int lastPass) const
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = std::upper_bound(kept.begin(), kept.end(), target,
                               [](int64_t sample, const PlaybackCheckpoint& c) { return sample < c.sample; });
    while (it != kept.begin()) {
        --it;
        if (it->pass <= lastPass)
            return *it;
    }
    return start;
}

SongSeeker::Figures SongSeeker::figures() const
{
    std::lock_guard<std::mutex> hold(lock);
    Figures figures;
    figures.checkpoints = usable ? kept.size() + 1 : 0;
    figures.bytes = figures.checkpoints * sizeof(PlaybackCheckpoint);
    figures.covered = covered;
    figures.workerIdle = workerState != WorkerState::Running;
    return figures;
}

bool SongSeeker::waitForWorker(int64_t sample, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, timeout,
                            [&] { return covered >= sample || workerState != WorkerState::Running; });
}

int64_t SongSeeker::heardEstimate(std::chrono::steady_clock::time_point now) const
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - anchorTime).count();
    return anchorSample + std::max<int64_t>(micros, 0) * SampleRate / 1000000;
}

// Called with the lock held, when the memory for checkpoints is used up.
// Seeks go no further back than the start of the pass heard, so the
// checkpoints of earlier passes can go, all but the last, from which that
// pass's first samples are reached. Whether any could go.
bool SongSeeker::makeRoom(std::chrono::steady_clock::time_point now)
{
    // The pass heard began at the latest pass start not after the sample
    // heard; a pass's checkpoints all know where it began, even those taken
    // after that sample.
    const int64_t heard = heardEstimate(now);
    int64_t heardPassStart = 0;
    for (const PlaybackCheckpoint& c : kept) {
        if (c.passStart > heard)
            break;
        heardPassStart = c.passStart;
    }
    const auto firstOfPass =
        std::lower_bound(kept.begin(), kept.end(), heardPassStart,
                         [](const PlaybackCheckpoint& c, int64_t sample) { return c.sample < sample; });
    const auto older = firstOfPass - kept.begin();
    if (older < 2)
        return false;
    kept.erase(kept.begin(), firstOfPass - 1);
    return true;
}

void SongSeeker::workAhead()
{
    Ahead& own = *ahead;
    const PlayingSong copy{*own.song, *own.chip, own.driver, own.control, song.lyrics};
    own.control.state.store(Playing);
    restoreCheckpoint(own.ring, copy, start);

    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            for (;;) {
                if (cancelled) {
                    workerState = WorkerState::Gone;
                    changed.notify_all();
                    return;
                }
                const auto now = std::chrono::steady_clock::now();
                if (kept.size() < capacity || makeRoom(now))
                    break;
                // Full: room comes once the song is heard in a later pass
                // (or a seek says where it is heard).
                workerState = WorkerState::Waiting;
                changed.notify_all();
                const int64_t heard = heardEstimate(now);
                std::optional<int64_t> nextPass;
                for (const PlaybackCheckpoint& c : kept) {
                    if (c.passStart > heard) {
                        nextPass = c.passStart;
                        break;
                    }
                }
                if (nextPass)
                    changed.wait_until(hold, anchorTime +
                                                 std::chrono::microseconds(
                                                     (*nextPass - anchorSample) * 1000000 / SampleRate + 1));
                else
                    changed.wait(hold);
            }
            workerState = WorkerState::Running;
        }

        // The listener's choice decides what happens at the end marker, as
        // it does for the player.
        own.control.repeatMode.store(song.control.repeatMode.load());
        const int64_t next = (own.ring.RenderedSamples / settings.interval + 1) * settings.interval;
        const SilentRender rendered = renderSilently(own.ring, copy, next, INT_MAX);
        if (rendered == SilentRender::Reached && own.control.state.load() == Playing) {
            const PlaybackCheckpoint checkpoint = captureCheckpoint(own.ring, copy);
            std::lock_guard<std::mutex> hold(lock);
            try {
                kept.push_back(checkpoint);
            } catch (const std::bad_alloc&) {
                // Seeks stay right, only slower from here on.
                workerState = WorkerState::Gone;
                changed.notify_all();
                return;
            }
            covered = next;
            changed.notify_all();
            continue;
        }

        // The song is over for the worker. Over at its end marker, it goes
        // on there once Repeat This is chosen, from the last checkpoint,
        // which lies before the marker.
        const bool atEndMarker = own.song->endReached();
        PlaybackCheckpoint from;
        {
            std::unique_lock<std::mutex> hold(lock);
            covered = std::max(covered, own.ring.RenderedSamples);
            for (;;) {
                if (cancelled) {
                    workerState = WorkerState::Gone;
                    changed.notify_all();
                    return;
                }
                if (atEndMarker && song.control.repeatMode.load() == RepeatThis)
                    break;
                workerState = WorkerState::Waiting;
                changed.notify_all();
                if (atEndMarker)
                    changed.wait_for(hold, RepeatPoll);
                else
                    changed.wait(hold);
            }
            from = kept.empty() ? start : kept.back();
            covered = from.sample;
            workerState = WorkerState::Running;
        }
        own.control.state.store(Playing);
        restoreCheckpoint(own.ring, copy, from);
    }
}
