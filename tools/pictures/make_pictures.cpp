// make_pictures: writes texture17.bmp, tiles2.bmp and font.bmp into the folder
// given as its argument (default: the current one). The pictures in data/ are
// its output; run it again after changing a picture's code:
//   build/tools/pictures/make_pictures data
#include <stdio.h>

#include <string>

#include "tools/pictures/pictures.h"

// Writes `bytes` to `path` whole; false when any step fails.
static bool write_whole_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    for (const PictureFile &file : PICTURE_FILES) {
        std::string path = dir + "/" + file.name;
        std::string bytes = encode_bmp(file.make());
        if (!write_whole_file(path, bytes)) {
            fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
        printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
