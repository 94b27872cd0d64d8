#pragma once
// What chorlet-render does with one song: render it to a file, print its
// information or its lyric timing. Each song plays on a chip, a driver and
// playback values of its own, so songs may be done on several threads at
// once; the messages go into the song's outcome, never straight to stderr.

#include "cli/batch_runner.h"
#include "cli/output_files.h"
#include "cli/render_options.h"
#include "engine/playlist_files.h"

#include <string>

// Whether every voice that --mute and --solo name exists in the song's mode;
// false with error ("SONG: voice 10: ...") when one does not. A song that
// does not load passes: rendering it names why.
bool checkVoices(const std::string& songPath, const RenderOptions& options, std::string& error);

class AlbumFiles;

// Where a song's file goes beyond its name: the files of the run that wait
// for the album's loudness (none when no album is measured), and the song's
// place in the run.
struct SongDestination {
    AlbumFiles* album = nullptr;
    size_t song = 0;
};

// Renders the song into output.path (and its lyrics beside it as .lrc), each
// file written whole or not at all, without the voices --mute and --solo
// leave out, at --rate, scaled by --normalize, its loudness measured with
// --loudness. With --stems, instead, one file per voice that sounds
// (cli/voice_options.h names them), each without lyrics. The song, its bank
// and its lyrics are read once, whatever is rendered of them. With an album,
// the file waits there instead of taking its name.
SongOutcome renderSong(const std::string& songPath, const OutputName& output, const RenderOptions& options,
                       BatchProgress& progress, const SongDestination& destination = {});

// The --info lines of the song; with --loudness, its loudness too.
SongOutcome songInfo(const std::string& songPath, const RenderOptions& options);

// The song as a --playlist lists it; item.path stays empty when it does not load.
SongOutcome playlistItem(const std::string& songPath, PlaylistItem& item);

// The --lyrics lines of the song, plain or as an LRC file.
SongOutcome songLyrics(const std::string& songPath, const RenderOptions& options, BatchProgress& progress);
