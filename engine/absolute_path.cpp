/*
 * Rewrites paths as text into one normal spelling, first putting a folder in front of relative
 * ones. workingFolder can supply that folder; when it returns "", relative paths stay relative.
 */
#include "engine/absolute_path.h"

#include <unistd.h>

#include <cstdlib>

std::string lexicallyNormal(const std::string& path)
{
    if (path.empty())
        return path;
    const bool absolute = path[0] == '/';
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // A kept ".." is never popped by the next one: "../a/../.." drops a and ends as
            // "../..". At the root nothing is left to pop, so ".." vanishes.
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!absolute)
                names.push_back(name);
            continue;
        }
        names.push_back(name);
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            normal += '/';
        normal += names[i];
    }
    // A relative path whose names all cancel, such as "a/..", becomes "." so that it does not turn
    // into the empty path.
    return normal.empty() ? "." : normal;
}

std::string absolutePath(const std::string& path, const std::string& folder)
{
    // An empty path stays empty here; joined, it would name the folder itself.
    if (path.empty() || path[0] == '/' || folder.empty())
        return lexicallyNormal(path);
    return lexicallyNormal(folder + "/" + path);
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& paths, const std::string& folder)
{
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths)
        absolute.push_back(absolutePath(path, folder));
    return absolute;
}

std::string workingFolder()
{
    // With a null buffer getcwd allocates the result, so it is copied into folder before being
    // freed; on failure it is null, which free accepts.
    char* here = getcwd(nullptr, 0);
    // Linux names a folder outside the process's root "(unreachable)/...":
    // no path to build on.
    const std::string folder = here && here[0] == '/' ? here : "";
    std::free(here);
    return folder;
}
