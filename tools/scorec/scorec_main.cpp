// chorlet_scorec SONG.score OUT.ims [OUT.iss]
// Compiles a demo score. The lyrics file is written when the score has a singer
// or lyrics; otherwise an OUT.iss left from an earlier build is removed.

#include "tools/scorec/score.h"
#include "tools/writers/save_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: chorlet_scorec SONG.score OUT.ims [OUT.iss]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: can't be read\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    Score score;
    if (!score.parse(text.str(), argv[1])) {
        std::fprintf(stderr, "%s\n", score.error().c_str());
        return 1;
    }
    CompiledSong song;
    std::string error;
    if (!compileScore(score, song, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!saveFile(argv[2], song.ims)) {
        std::fprintf(stderr, "%s: can't be written\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        if (song.iss.empty()) {
            std::remove(argv[3]);
        } else if (!saveFile(argv[3], song.iss)) {
            std::fprintf(stderr, "%s: can't be written\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
