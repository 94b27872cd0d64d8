/*
 * Looks for a data file by name in the working folder, then the program's folder, then the
 * installed one, and returns the first regular file.
 */
#include "app/data_paths.h"

#include <filesystem>
#include <system_error>

#ifndef CHORLET_DATA_DIR
#define CHORLET_DATA_DIR ""
#endif

namespace fs = std::filesystem;

std::string programFolder()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || exe.empty())
        return {};
    return exe.parent_path().string();
}

std::string installedDataFolder()
{
    return CHORLET_DATA_DIR;
}

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders{""};
    for (const std::string& folder : {programFolder(), installedDataFolder()}) {
        // A failed executable lookup gives an empty string, which would search the working folder
        // twice.
        if (!folder.empty())
            folders.push_back(folder);
    }
    return folders;
}

std::string findDataFileIn(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        fs::path candidate = folder.empty() ? fs::path(name) : fs::path(folder) / name;
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    // Nothing matched: the plain name goes back, so a result does not prove the file exists.
    return name;
}

std::string findDataFile(const std::string& name)
{
    return findDataFileIn(name, dataFolders());
}
