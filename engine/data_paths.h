#pragma once
// Where the player's data files (the standard bank, the Hangul fonts) are
// found. The working directory comes first, so a user's own STANDARD.BNK next
// to their songs wins; then the program's own folder; then the data folder of
// the build tree the program was built in; then the installed data folder.

#include <string>
#include <vector>

// The folders searched, in order: "" (the working directory), the folder of
// the running program (when /proc/self/exe can be read), the build tree's
// data folder (when the program runs from a build tree), the installed data
// folder. Empty and repeated entries other than the first are left out.
std::vector<std::string> dataFolders();

// The first regular file called name in folders, in any letter case (the
// exact spelling first within a folder), joined as folder/name ("" gives a
// path relative to the working directory). When none exists the result is
// name itself, so that a load fails the same way it would in the working
// directory.
std::string findDataFileIn(const std::string& name, const std::vector<std::string>& folders);

// findDataFileIn over dataFolders().
std::string findDataFile(const std::string& name);

// The folder holding the running program, "" when it cannot be read.
std::string programFolder();

// The build tree's data folder, data/ beside the program's folder (a program
// started from build/app or build/cli), "" when there is none.
std::string buildDataFolder();

// The installed data folder: share/chorlet beside the program's folder when
// that exists (an installed tree moved elsewhere), else the one fixed at
// build time.
std::string installedDataFolder();

// The folder of the message catalogs (<folder>/ko/LC_MESSAGES/chorlet.mo):
// the build tree's locale/ beside the program's folder when the program runs
// from a build tree; else share/locale beside the program's folder when
// that exists (an installed tree, wherever it was moved); else the one fixed
// at build time.
std::string localeFolder();
