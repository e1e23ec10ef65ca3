// talvo-unzip ARCHIVE FOLDER
//
// Extracts one archive into an existing folder with the program's zipper, as the unpacking step
// does; the exit code is the zipper's result (0 on success).
#include "support/talvozipper.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvo-unzip ARCHIVE FOLDER\n");
        return 64;
    }
    CTalvoZipper zipper;
    const int result = zipper.UnCompressZipFile(argv[1], argv[2]);
    if (result != 0)
        std::fprintf(stderr, "talvo-unzip: result %d: %s\n", result, zipper.FailureReason().toLocal8Bit().constData());
    return result;
}
