// Where a tool finds the game's files: the folder of a path, a place named
// relative to the tool's own folder, and the game's three pictures beside a
// level or in the installed game's data folder (the build's copy of it for a
// built tool). Shared by levelcheck and levelshot.
#pragma once

#include <string>

// The folder part of `path` with its slash, "./" when it has none.
std::string folder_of(const std::string &path);

// `place` as seen from the running program's own folder: itself when
// absolute, empty when empty or when the program's path cannot be read.
std::string from_own_folder(const char *place);

// The installed game's data folder as the running tool sees it; empty when
// the build did not know the install layout.
std::string installed_data_folder();

// True when the game's three pictures lie in `folder` (ending in "/"), each
// a regular file whose header the game would accept (check_bmp_file).
bool has_pictures(const std::string &folder);

// The folder (ending in "/") holding the game's three pictures for the level
// file `level_path`: beside it, else the installed game's; empty when
// neither holds all three.
std::string find_pictures(const std::string &level_path);
