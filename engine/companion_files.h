#pragma once
// The files that go with a song (its bank NAME.bnk and its lyrics NAME.iss)
// and the player's data files, found whatever the letter case of their names:
// collections from DOS-era archives spell them ARIRANG.IMS, ARIRANG.BNK,
// Arirang.Iss. Names are compared as bytes; only ASCII letters fold.

#include <map>
#include <string>
#include <vector>

// Remembers the names in the folders it has listed, so that a walk over a
// folder of thousands of songs lists the folder once instead of per song.
// Not thread-safe: one per thread. A listing is as old as its first use.
class FolderListing {
public:
    // The names in folder ("" is the working directory), sorted by bytes;
    // empty when the folder cannot be read.
    const std::vector<std::string>& names(const std::string& folder);

private:
    std::map<std::string, std::vector<std::string>> folders;
};

// The names in folder ("" is the working directory) but "." and "..",
// sorted by bytes; empty when the folder cannot be read.
std::vector<std::string> folderNames(const std::string& folder);

// The regular file beside songPath named like the song with extension (given
// in lower case) in any letter case: NAME.bnk, NAME.BNK, NAME.Bnk, ... with
// NAME exactly as the song spells it. Of several, the lower-case spelling
// wins, then the one cased like the song's own extension, then the first in
// byte order. Empty when there is none. listing may be null.
std::string findCompanion(const std::string& songPath, const std::string& extension,
                          FolderListing* listing = nullptr);

// The regular file in folder ("" is the working directory) called name in any
// letter case: name itself first, then the first match in byte order. Empty
// when there is none.
std::string findInFolderAnyCase(const std::string& folder, const std::string& name,
                                FolderListing* listing = nullptr);

// Whether path names an IMS or ROL song by its extension, in any letter case.
bool hasSongExtension(const std::string& path);
