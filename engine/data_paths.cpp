#include "engine/data_paths.h"

#include "engine/companion_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef CHORLET_DATA_DIR
#define CHORLET_DATA_DIR ""
#endif
#ifndef CHORLET_LOCALE_DIR
#define CHORLET_LOCALE_DIR ""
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

// Where an installed tree keeps its data, seen from its program folder.
static const char* const RelativeDataFolder = "../share/chorlet";

std::string installedDataFolder()
{
    // An installed tree unpacked or moved away from the prefix it was built
    // for (a package extracted for a test, a relocated /opt tree) finds its
    // own data rather than that of another installation.
    const std::string program = programFolder();
    if (!program.empty()) {
        std::error_code error;
        const fs::path beside = (fs::path(program) / RelativeDataFolder).lexically_normal();
        if (fs::is_directory(beside, error))
            return beside.string();
    }
    return CHORLET_DATA_DIR;
}

// Where the build tree keeps the data it generates, seen from a program's
// folder in it (build/app/chorlet, build/cli/chorlet-render).
static const char* const BuildDataFolder = "../data";

std::string buildDataFolder()
{
    const std::string program = programFolder();
    if (program.empty())
        return {};
    std::error_code error;
    const fs::path data = (fs::path(program) / BuildDataFolder).lexically_normal();
    return fs::is_directory(data, error) ? data.string() : std::string();
}

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders{""};
    for (const std::string& folder : {programFolder(), buildDataFolder(), installedDataFolder()}) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::string findDataFileIn(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        const std::string found = findInFolderAnyCase(folder, name);
        if (!found.empty())
            return found;
    }
    return name;
}

std::string findDataFile(const std::string& name)
{
    return findDataFileIn(name, dataFolders());
}

std::string localeFolder()
{
    const std::string program = programFolder();
    if (!program.empty()) {
        std::error_code error;
        for (const char* relative : {"../locale", "../share/locale"}) {
            const fs::path folder = (fs::path(program) / relative).lexically_normal();
            if (fs::is_directory(folder, error))
                return folder.string();
        }
    }
    return CHORLET_LOCALE_DIR;
}
