#pragma once
// One spelling per file: the playlist compares paths as bytes, so every path
// that comes in (the command line, a second start, the media controls, a
// playlist file's entries, the kept rows) is made absolute and written the
// one way, whichever folder the player was started from and however the user
// typed it.

#include <string>
#include <vector>

// path with ".", ".." and doubled slashes taken out by their names alone:
// nothing on the disk is looked at, so a symbolic link stays as the user named
// it ("link/.." is the folder that holds link, not the parent of its target).
// A trailing slash goes; ".." above the root is the root; a relative path
// stays relative, keeping the ".." that climb above its start ("a/../.." is
// ".."). "" stays "". Bytes only: any byte but '/' is part of a name.
std::string lexicallyNormal(const std::string& path);

// path taken from folder (absolute; usually the working folder of the start
// that named it) when relative, then lexically normal. With folder empty a
// relative path can only be made normal.
std::string absolutePath(const std::string& path, const std::string& folder);
std::vector<std::string> absolutePaths(const std::vector<std::string>& paths, const std::string& folder);

// This process's working folder as the file system's bytes; "" when it cannot
// be read (removed since, or not reachable from the root).
std::string workingFolder();
