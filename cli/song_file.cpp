/*
 * Carries one song's audio from the encoder to a tagged file. The calls run create, write, finish,
 * then addAlbum if wanted, then commit; encoder and tag writer work on the same descriptor.
 */
#include "cli/song_file.h"

#include "cli/tag_writer.h"

bool SongFile::create(const std::string& finalPath, const OutputSettings& wanted, int64_t sourceFrames,
                      const AudioTags& tags, std::string& error)
{
    settings = wanted;
    texts = tags;
    return file.create(finalPath, error) && output.open(file.fd(), settings, sourceFrames, tags, error);
}

bool SongFile::finish(const LyricSheet* lyrics, std::string& error)
{
    // The encoder is closed first, so that the tags go into a complete file and the loudness read
    // below covers every sample.
    if (!output.close(error))
        return false;
    const AudioKind kind = settings.format.kind;
    if (!holdsTags(kind))
        return true;
    FileTags tags;
    if (kind == AudioKind::Mp3)
        tags.texts = texts;
    tags.lyrics = lyrics;
    if (settings.measure) {
        measured = output.loudness();
        tags.track = measured;
    }
    return !tags.any() || writeTags(file.fd(), kind, tags, error);
}

bool SongFile::addAlbum(const Loudness& album, std::string& error)
{
    FileTags tags;
    tags.album = album;
    return writeTags(file.fd(), settings.format.kind, tags, error);
}
