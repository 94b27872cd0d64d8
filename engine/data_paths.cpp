#include "engine/data_paths.h"

#include "base/whole_file.h"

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

std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders{""};
    for (const std::string& folder : {programFolder(), installedDataFolder()}) {
        if (!folder.empty())
            folders.push_back(folder);
    }
    return folders;
}

std::string findDataFileIn(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        const std::string candidate = folder.empty() ? name : (fs::path(folder) / name).string();
        if (regularFileExists(candidate))
            return candidate;
    }
    return name;
}

std::string findDataFile(const std::string& name)
{
    return findDataFileIn(name, dataFolders());
}
