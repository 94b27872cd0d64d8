#include "engine/companion_files.h"

#include "base/whole_file.h"

#include <dirent.h>

#include <algorithm>

namespace {

char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const std::string& a, size_t from, const std::string& b)
{
    if (a.size() - from != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (foldCase(a[from + i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// extension (lower case) with each letter cased as the letter at the same
// place of model: "bnk" after "IMS" is "BNK", after "Ims" is "Bnk".
std::string casedLike(const std::string& extension, const std::string& model)
{
    std::string result = extension;
    for (size_t i = 0; i < result.size() && i < model.size(); ++i) {
        if (model[i] >= 'A' && model[i] <= 'Z' && result[i] >= 'a' && result[i] <= 'z')
            result[i] = static_cast<char>(result[i] - 'a' + 'A');
    }
    return result;
}

}  // namespace

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The first name in byte order that equals prefix + (suffix in any case) and
// is a regular file; empty when none is.
std::string firstMatch(const std::string& folder, const std::string& prefix, const std::string& suffix,
                       FolderListing* listing)
{
    std::vector<std::string> own;
    const std::vector<std::string>& names = listing ? listing->names(folder) : (own = folderNames(folder));
    for (const std::string& name : names) {
        if (name.size() == prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            sameIgnoringCase(name, prefix.size(), suffix)) {
            const std::string path = joined(folder, name);
            if (regularFileExists(path))
                return path;
        }
    }
    return {};
}

}  // namespace

const std::vector<std::string>& FolderListing::names(const std::string& folder)
{
    auto found = folders.find(folder);
    if (found == folders.end())
        found = folders.emplace(folder, folderNames(folder)).first;
    return found->second;
}

std::string findCompanion(const std::string& songPath, const std::string& extension, FolderListing* listing)
{
    const size_t slash = songPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = slash == std::string::npos ? std::string() : songPath.substr(0, slash + 1);
    const size_t dot = songPath.find_last_of('.');
    // A dot that opens the name (".hidden") does not start an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string stem = songPath.substr(nameStart, (hasExtension ? dot : songPath.size()) - nameStart);
    const std::string songExtension = hasExtension ? songPath.substr(dot + 1) : std::string();

    // The two common spellings are tried by name, so that most songs cost
    // two stat calls and no folder listing.
    for (const std::string& candidate : {extension, casedLike(extension, songExtension)}) {
        const std::string path = joined(folder, stem + "." + candidate);
        if (regularFileExists(path))
            return path;
    }
    return firstMatch(folder, stem + ".", extension, listing);
}

std::string findInFolderAnyCase(const std::string& folder, const std::string& name, FolderListing* listing)
{
    const std::string exact = joined(folder, name);
    if (regularFileExists(exact))
        return exact;
    return firstMatch(folder, std::string(), name, listing);
}

bool hasSongExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return false;
    return sameIgnoringCase(path, dot + 1, "ims") || sameIgnoringCase(path, dot + 1, "rol");
}
