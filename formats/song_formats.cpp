/*
 * Chooses a song's format from its path alone, without opening the file, and creates the matching
 * empty object.
 */
#include "formats/song_formats.h"

#include "formats/ims_song.h"
#include "formats/rol_song.h"

#include <new>

SongFormat songFormatOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before nameStart belongs to a directory, as in "a.rol/song". The 4 counts the dot and
    // three letters: "x.rol" has size 5 and dot 1.
    if (dot == std::string::npos || dot < nameStart || path.size() - dot != 4)
        return SongFormat::Ims;
    // Only ASCII letters fold: the name's other bytes are whatever the file system holds.
    const char* extension = path.c_str() + dot + 1;
    // Setting bit 0x20 turns 'R' (0x52) into 'r' (0x72).
    const bool rol =
        (extension[0] | 0x20) == 'r' && (extension[1] | 0x20) == 'o' && (extension[2] | 0x20) == 'l';
    return rol ? SongFormat::Rol : SongFormat::Ims;
}

std::unique_ptr<Song> makeSong(SongFormat format)
{
    if (format == SongFormat::Rol)
        return std::unique_ptr<Song>(new (std::nothrow) RolSong);
    return std::unique_ptr<Song>(new (std::nothrow) ImsSong);
}
