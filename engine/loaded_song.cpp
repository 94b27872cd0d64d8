/*
 * Builds one shared object from a song and its bank, read from files or from bytes in memory, and
 * hands it out as const. Both routes fill the bank before finish runs, because finish binds the
 * song's instruments to it. A song that fails to load still yields an object, with loaded() false.
 */
#include "engine/loaded_song.h"

#include "engine/block_renderer.h"
#include "formats/load_reporter.h"
#include "formats/song_formats.h"

#include <new>

namespace {

// An empty object of type T that shared_ptr owns; null when memory runs out.
template <typename T>
std::shared_ptr<T> made(T* object)
{
    try {
        return std::shared_ptr<T>(object);
    } catch (const std::bad_alloc&) {
        delete object;
        return nullptr;
    }
}

}  // namespace

void LoadedSong::finish()
{
    MissingNames names;
    // This runs after a failed load too, so only the length below depends on songLoaded.
    songRead->bindInstruments(bankRead, &names);
    missing = std::move(names.missing);
    length = songLoaded ? songLengthSamples(*songRead) : 0;
}

std::shared_ptr<const LoadedSong> LoadedSong::read(const Files& files)
{
    const std::shared_ptr<LoadedSong> loaded = made(new (std::nothrow) LoadedSong);
    if (!loaded)
        return nullptr;
    // The bank's result is not checked: without a bank the song still loads, and its unmatched
    // instruments end up in missing.
    if (!files.bank.empty())
        loaded->bankRead.load(files.bank);
    const SongFormat format = songFormatOf(files.song);
    loaded->songRead = makeSong(format);
    if (!loaded->songRead)
        return nullptr;
    // A failed load is recorded, not returned as null, so callers must ask loaded() as well as
    // test the pointer.
    loaded->songLoaded = loaded->songRead->load(files.song);
    loaded->finish();
    // ROL songs have no lyrics: a NAME.iss beside one belongs to no song.
    if (format != SongFormat::Rol && !files.lyrics.empty())
        loaded->lyricsRead.load(files.lyrics);
    return loaded;
}

std::shared_ptr<const LoadedSong> LoadedSong::fromImages(const Images& images)
{
    const std::shared_ptr<LoadedSong> loaded = made(new (std::nothrow) LoadedSong);
    if (!loaded)
        return nullptr;
    if (!images.bank.empty())
        loaded->bankRead.loadImage(images.bank, {});
    loaded->songRead = makeSong(songFormatOf(images.name));
    if (!loaded->songRead)
        return nullptr;
    loaded->songLoaded = loaded->songRead->loadImage(images.song, images.name);
    // Images carry no lyrics, so lyricsRead stays as constructed.
    loaded->finish();
    return loaded;
}
