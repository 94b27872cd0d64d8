/*
 * Parks finished songs until the album's loudness can be worked out from all their meters, then
 * tags and commits each in song order. One mutex guards the list; finish() must come after the
 * last hold(), or a late song misses the album's figure.
 */
#include "cli/album_files.h"

#include "base/text_marks.h"

#include <algorithm>

void AlbumFiles::hold(size_t song, const std::string& songPath, const std::string& outPath,
                      std::unique_ptr<SongFile> file, std::function<void(SongOutcome&)> named)
{
    // The meter has to come out before file is moved into the list.
    std::unique_ptr<LoudnessMeter> meter = file->takeMeter();
    std::lock_guard<std::mutex> guard(lock);
    files.push_back({song, songPath, outPath, std::move(file), std::move(meter), std::move(named)});
}

SongOutcome AlbumFiles::finish()
{
    std::lock_guard<std::mutex> guard(lock);
    std::sort(files.begin(), files.end(), [](const Held& a, const Held& b) { return a.song < b.song; });
    std::vector<const LoudnessMeter*> meters;
    for (const Held& held : files)
        meters.push_back(held.meter.get());
    const Loudness album = LoudnessMeter::together(meters);
    SongOutcome outcome;
    for (Held& held : files) {
        // A file that fails is recorded and skipped: its named() does not run, and the rest still
        // go ahead.
        std::string error;
        if (!held.file->addAlbum(album, error) || !held.file->commit(error)) {
            outcome.fail(held.songPath,
                         translatedFormat(_("cannot write %s: %s"), held.outPath.c_str(), error.c_str()));
            continue;
        }
        if (held.named)
            held.named(outcome);
    }
    files.clear();
    return outcome;
}

void AlbumFiles::discard()
{
    std::lock_guard<std::mutex> guard(lock);
    files.clear();
}
