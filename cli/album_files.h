#pragma once
// Songs of one run written into one folder with their loudness measured: the
// album's loudness is known only once every song is, so each finished file
// waits, under its temporary name, to be tagged with it and named.

#include "cli/batch_runner.h"
#include "cli/song_file.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AlbumFiles {
public:
    // Keeps song's finished file (tagged with its own loudness), written
    // for outPath; named() runs once the file has its name (the lyrics file
    // beside it). Any thread.
    void hold(size_t song, const std::string& songPath, const std::string& outPath,
              std::unique_ptr<SongFile> file, std::function<void(SongOutcome&)> named);
    // Tags every file kept with the loudness of all of them together and names
    // them, in the order of their songs. What failed is in the outcome.
    SongOutcome finish();
    // Removes every file kept.
    void discard();

private:
    struct Held {
        size_t song;
        std::string songPath, outPath;
        std::unique_ptr<SongFile> file;
        std::unique_ptr<LoudnessMeter> meter;
        std::function<void(SongOutcome&)> named;
    };
    std::mutex lock;
    std::vector<Held> files;
};
