/*
 * Works out where each output goes, tests that it can be written, and puts finished files in place
 * through temporaries. A PendingFile goes from create to finish, which closes it, then place,
 * which renames it; commit does both. Failures in these steps drop the temporary, and so does the
 * destructor. commitTogether runs the same two steps over a list, finishing every file before it
 * places the first. New files get their permissions from newFileMode, shared by the whole process.
 */
#include "cli/output_files.h"

#include "base/text_marks.h"
#include "engine/song_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

// Stays 0644 unless rememberFileMode replaces it.
mode_t newFileMode = 0644;

// The folder part of path with its trailing slash ("" for the working directory).
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates an empty file from a template ending in XXXXXX, which becomes its
// name; -1 and errno on failure.
int createTemporary(std::string& templatePath)
{
    return ::mkostemp(templatePath.data(), O_CLOEXEC);
}

}  // namespace

std::vector<OutputName> batchOutputNames(const std::vector<std::string>& songs, const std::string& folder,
                                         const std::string& extension)
{
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    std::set<std::string> taken;
    std::vector<OutputName> names;
    for (const std::string& song : songs) {
        const std::string name = fileNameOf(replaceExtension(song, extension));
        // Drops the dot and extension again: "x.wav" with "wav" gives 5 - 3 - 1 = 1 character,
        // "x".
        const std::string stem = name.substr(0, name.size() - extension.size() - 1);
        OutputName output{prefix + name, {}};
        // Songs a/x.ims and b/x.ims give x.wav and "x (2).wav"; numbers already taken are passed
        // over.
        for (int number = 2; taken.count(output.path); ++number)
            output = {prefix + stem + " (" + std::to_string(number) + ")." + extension, prefix + name};
        taken.insert(output.path);
        names.push_back(output);
    }
    return names;
}

std::string outputPathProblem(const std::string& path, std::string& finalPath)
{
    finalPath = path;
    struct stat link;
    // lstat looks at a link itself, so a dangling link gets past this test and is caught by stat
    // below.
    if (::lstat(path.c_str(), &link) != 0)
        return errno == ENOENT ? std::string()
                               : translatedFormat(_("cannot be written: %s"), std::strerror(errno));
    struct stat target;
    if (::stat(path.c_str(), &target) != 0)
        return translatedFormat(_("is a link to nothing that can be written: %s"), std::strerror(errno));
    if (S_ISDIR(target.st_mode))
        return _("is a folder");
    if (!S_ISREG(target.st_mode))
        return _("is not a regular file");
    if (S_ISLNK(link.st_mode)) {
        // Renaming onto a link would replace the link, so the file behind it becomes the target.
        // realpath allocates the result, hence the free.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            return translatedFormat(_("cannot be written: %s"), std::strerror(errno));
        finalPath = resolved;
        std::free(resolved);
    }
    return {};
}

std::string prepareOutputFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return translatedFormat(_("cannot create the output folder: %s"), error.message().c_str());
    std::string probe = folder;
    if (probe.back() != '/')
        probe += '/';
    probe += ".chorlet-render-XXXXXX";
    const int fd = createTemporary(probe);
    if (fd < 0)
        return translatedFormat(_("cannot write in the output folder: %s"), std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

void rememberFileMode()
{
    // The mask can only be read by setting it, so it is zero for a moment. A mask of 022 gives
    // 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    newFileMode = 0666 & ~mask;
}

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::create(const std::string& path, std::string& error)
{
    // Lets an object be used again: a file still pending is dropped first.
    discard();
    finalPath = path;
    // Hidden, and named after the file it becomes; short enough for any
    // file system that takes the final name.
    const std::string name = path.substr(folderOf(path).size());
    // At most 1 + 200 + 7 = 208 bytes.
    temporaryPath = folderOf(path) + "." + name.substr(0, 200) + ".XXXXXX";
    descriptor = createTemporary(temporaryPath);
    if (descriptor < 0) {
        error = std::strerror(errno);
        // No file was made, so discard must find no name to unlink.
        temporaryPath.clear();
        return false;
    }
    return true;
}

bool PendingFile::commit(std::string& error)
{
    return finish(error) && place(error);
}

bool PendingFile::fail(int problem, std::string& error)
{
    error = std::strerror(problem);
    discard();
    return false;
}

bool PendingFile::finish(std::string& error)
{
    if (descriptor < 0)
        return fail(EBADF, error);
    struct stat replaced;
    // mkostemp creates files as 0600, so the mode has to be set explicitly.
    const mode_t mode = ::stat(finalPath.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)
                            ? replaced.st_mode & 07777
                            : newFileMode;
    int problem = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(descriptor) != 0 && problem == 0)
        problem = errno;
    // Cleared before fail, whose discard would otherwise close the number a second time.
    descriptor = -1;
    return problem == 0 || fail(problem, error);
}

bool PendingFile::place(std::string& error)
{
    // Needs a successful finish first: descriptor closed, temporary still there.
    if (descriptor >= 0 || temporaryPath.empty())
        return fail(EBADF, error);
    if (::rename(temporaryPath.c_str(), finalPath.c_str()) != 0)
        return fail(errno, error);
    // The name is gone after the rename; clearing it makes a later discard do nothing.
    temporaryPath.clear();
    return true;
}

void PendingFile::discard()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
}

bool commitTogether(const std::vector<PendingFile*>& files, std::string& failedPath, std::string& error)
{
    size_t placed = 0;
    auto failed = [&](size_t index) {
        failedPath = files[index]->path();
        // If the third of three cannot be placed, placed is 2 and files 0 and 1 are unlinked.
        for (size_t i = 0; i < placed; ++i)
            ::unlink(files[i]->path().c_str());
        for (PendingFile* file : files)
            file->discard();
        return false;
    };
    // Errors in closing surface here, while no final name has been touched.
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->finish(error))
            return failed(i);
    for (; placed < files.size(); ++placed)
        if (!files[placed]->place(error))
            return failed(placed);
    return true;
}
