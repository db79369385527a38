// Where a tool finds the game's files (tools/game_files/game_files.h).
#include "tools/game_files/game_files.h"

#include <unistd.h>

#include <vector>

#include "core/common.h"
#include "shell/bmp_check.h"

// Where an installed game keeps its levels and pictures: absolute, or
// relative to the folder that holds the tool itself; set by the build from
// the install layout. The build keeps a copy of the pictures at the same
// place relative to the built tools, so no path of the build machine is
// compiled in.
#ifndef VORTEX_INSTALLED_DATA
#define VORTEX_INSTALLED_DATA ""
#endif

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string from_own_folder(const char *place)
{
    if (!place[0] || place[0] == '/')
        return place;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = 0;
    return folder_of(exe) + place;
}

std::string installed_data_folder()
{
    return from_own_folder(VORTEX_INSTALLED_DATA);
}

bool has_pictures(const std::string &folder)
{
    // The game's own look at each picture: a FIFO, a device or a forged
    // header beside a level sends the tool to the installed pictures.
    for (const char *name : PICTURE_FILE_NAMES) {
        char reason[200];
        if (!check_bmp_file((folder + name).c_str(), reason, sizeof reason))
            return false;
    }
    return true;
}

std::string find_pictures(const std::string &level_path)
{
    std::string installed = installed_data_folder();
    std::vector<std::string> folders = {folder_of(level_path), installed.empty() ? "" : installed + "/"};
    for (const std::string &folder : folders) {
        if (!folder.empty() && has_pictures(folder))
            return folder;
    }
    return "";
}
