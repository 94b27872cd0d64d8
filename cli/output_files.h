#pragma once
// Where chorlet-render's files go and how they get there whole: names that no
// other song of the same run writes, and files written under a temporary
// name in their folder that take the final name only once complete.

#include <sys/types.h>

#include <string>
#include <vector>

// The output file of each song in a folder, in the order given:
// folder/NAME.extension, NAME being the song's file name without its
// extension. A name that an earlier song of the list already took becomes
// "NAME (2).extension", then (3) and so on.
// Names are compared as bytes.
struct OutputName {
    std::string path;
    std::string clash;  // for a numbered name, the one an earlier song took
};
std::vector<OutputName> batchOutputNames(const std::vector<std::string>& songs, const std::string& folder,
                                         const std::string& extension);

// Why nothing can be written at path, judged by what is there now: empty
// when nothing is or a regular file is, which is then replaced. finalPath is
// what to write: path itself, or for a link to a regular file the file it
// points to, so that the link stays a link.
std::string outputPathProblem(const std::string& path, std::string& finalPath);

// Makes sure folder exists (creating it and its parents) and that files can
// be created in it. Empty when they can, the reason otherwise.
std::string prepareOutputFolder(const std::string& folder);

// Remembers the umask, for the permissions of files new to a folder. Call
// once, before any thread starts.
void rememberFileMode();

// A file written under a hidden temporary name beside its final path and
// renamed to it when complete; destroyed uncommitted it removes itself. One
// thread per object.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file in finalPath's folder. False with the
    // system's reason.
    bool create(const std::string& finalPath, std::string& error);
    // Open for writing and seeking while the file is pending; -1 otherwise.
    int fd() const { return descriptor; }
    // Gives the file the permissions of the file it replaces (those of a new
    // file when there is none), closes it and renames it to the final path.
    // False with the system's reason, the temporary file then removed.
    bool commit(std::string& error);
    // commit in two steps, so that several files can be finished before any
    // takes its name: finish sets the permissions and closes, place renames.
    // Each false with the system's reason, the temporary file then removed.
    bool finish(std::string& error);
    bool place(std::string& error);
    // Closes and removes the temporary file.
    void discard();
    const std::string& path() const { return finalPath; }

private:
    bool fail(int problem, std::string& error);

    int descriptor = -1;
    std::string temporaryPath;
    std::string finalPath;
};

// Commits the files all together or none of them: each is finished first,
// then each is placed; when one fails, those placed before it are removed
// again (a file they replaced stays lost) and the rest discarded. False with
// the failed file's final path and the system's reason.
bool commitTogether(const std::vector<PendingFile*>& files, std::string& failedPath, std::string& error);
