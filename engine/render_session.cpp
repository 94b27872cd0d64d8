#include "engine/render_session.h"

#include "engine/loaded_song.h"
#include "engine/song_seeker.h"

#include <algorithm>

int64_t renderLength(const LoadedSong& song, const RenderSettings& settings)
{
    if (settings.repeatThis)
        return settings.limitSamples < 0 ? -1 : settings.limitSamples;
    const int64_t rest =
        std::max<int64_t>(song.lengthSamples() - std::max<int64_t>(settings.startSample, 0), 0);
    return settings.limitSamples >= 0 ? std::min(rest, settings.limitSamples) : rest;
}

RenderSession::RenderSession(std::shared_ptr<const LoadedSong> song, const RenderSettings& settings)
    : loaded(std::move(song)), settings(settings), songPlayer(ring, control, driver)
{
    // The song plays as the first song of a fresh player: no running status
    // or driver state carries over from anything played before, so it
    // renders the same whichever thread renders it and whatever came before.
    control.state.store(Playing);
    control.repeatMode.store(settings.repeatThis ? RepeatThis : NoRepeat);
    control.muteMask.store(settings.muteMask);
    control.watchVoices.store(settings.watchVoices);
    songPlayer.load(loaded, nullptr);
    outputLength = loaded ? renderLength(*loaded, settings) : 0;
}

RenderSession::~RenderSession() = default;

RenderStart RenderSession::start()
{
    if (started)
        return ended ? RenderStart::PastEnd : RenderStart::Ready;
    if (!loaded || !loaded->loaded())
        return RenderStart::NotLoaded;
    // A seeker that does not play ahead costs one copy of the song's state;
    // beginning later than the start needs it, a later seek() may.
    const bool seekable = songPlayer.enableSeeking(false);
    if (settings.startSample > 0 && !seekable)
        return RenderStart::OutOfMemory;
    if (!songPlayer.startRendering())
        return RenderStart::OutOfMemory;
    started = true;
    if (settings.startSample == 0)
        return RenderStart::Ready;
    // Beginning later in the song is a seek before the first block.
    const SeekResult sought = songPlayer.seeker->seek(settings.startSample);
    if (sought.outcome != SeekOutcome::Moved) {
        ended = true;
        songPlayer.Stop();
        return RenderStart::PastEnd;
    }
    soughtLine = sought.lyricLine;
    soughtText = sought.lyricText;
    return RenderStart::Ready;
}

RenderedBlock RenderSession::pull()
{
    // Whatever read() held is passed over.
    heldTaken = held.count;
    RenderedBlock out;
    if (!started || ended)
        return out;
    if (settings.limitSamples >= 0 && given >= settings.limitSamples) {
        ended = true;
        songPlayer.Stop();
        return out;
    }
    const CallbackBlock block = pullBlock(ring, songPlayer.playing(), BlockBytes);
    if (!block.samples) {
        ended = true;
        songPlayer.Stop();
        return out;
    }
    out.samples = block.samples;
    // A block after a seek may hold fewer of the song's samples.
    out.count = block.frames;
    if (settings.limitSamples >= 0)
        out.count = int(std::min<int64_t>(out.count, settings.limitSamples - given));
    out.start = given;
    out.lyricLine = block.lyricLine;
    out.lyricText = block.lyricText;
    out.voices = block.voices;
    // The line heard where a seek landed comes with the first block after it.
    if (out.lyricLine < 0 && soughtLine >= 0) {
        out.lyricLine = soughtLine;
        out.lyricText = soughtText;
    }
    soughtLine = -1;
    soughtText = nullptr;
    given += out.count;
    if (block.last) {
        ended = true;
        songPlayer.Stop();
    }
    return out;
}

int RenderSession::read(int16_t* out, int frames, LyricListener* listener)
{
    int done = 0;
    while (done < frames) {
        if (heldTaken >= held.count) {
            const RenderedBlock next = pull();
            held = next;
            heldTaken = 0;
            if (!held.samples)
                break;
            if (held.lyricLine >= 0 && listener)
                listener->lyricChanged(held.start, held.lyricLine, held.lyricText);
        }
        const int n = std::min(frames - done, held.count - heldTaken);
        std::copy_n(held.samples + heldTaken, n, out + done);
        heldTaken += n;
        done += n;
    }
    return done;
}

RenderStart RenderSession::seek(int64_t sample)
{
    settings.startSample = std::max<int64_t>(sample, 0);
    outputLength = loaded ? renderLength(*loaded, settings) : 0;
    given = 0;
    held = {};
    heldTaken = 0;
    soughtLine = -1;
    soughtText = nullptr;
    if (!started)
        return RenderStart::Ready;
    if (!songPlayer.seeker)
        return RenderStart::OutOfMemory;
    // A song played out stopped; this session alone decides that it plays on.
    control.state.store(Playing);
    const SeekResult sought = songPlayer.seeker->seekFromStart(settings.startSample);
    if (sought.outcome != SeekOutcome::Moved) {
        ended = true;
        songPlayer.Stop();
        return RenderStart::PastEnd;
    }
    ended = false;
    soughtLine = sought.lyricLine;
    soughtText = sought.lyricText;
    return RenderStart::Ready;
}

void RenderSession::setMuteMask(uint32_t mask)
{
    settings.muteMask = mask;
    control.muteMask.store(mask);
}

RenderSession::End RenderSession::render(RenderSink& sink, const std::function<bool()>& stop,
                                         std::atomic<int64_t>* progress)
{
    for (;;) {
        // The limit reached is the end, whatever stop says.
        if (settings.limitSamples >= 0 && given >= settings.limitSamples)
            return End::Whole;
        if (stop && stop())
            return End::Stopped;
        const RenderedBlock block = pull();
        if (!block.samples)
            return End::Whole;
        if (block.lyricLine >= 0)
            sink.lyricChanged(block.start, block.lyricLine, block.lyricText);
        if (!sink.write(block.samples, block.count))
            return End::Refused;
        if (progress)
            progress->fetch_add(block.count, std::memory_order_relaxed);
    }
}
