// without_tmpfile PROGRAM [ARGUMENT...]: runs PROGRAM with every open with O_TMPFILE failing
// with EOPNOTSUPP, as on a file system without unnamed files (WithoutTmpfile.h), so that work
// files are made under a name of their own first. Exits with 2, before running anything, when
// the filter cannot be installed or does not take.
#include "tests/support/WithoutTmpfile.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: without_tmpfile PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const char* directory = getenv("TMPDIR");
    if (!DropUnnamedFiles(directory != nullptr && *directory != '\0' ? directory : "/tmp")) {
        fprintf(stderr, "without_tmpfile: unnamed files are still made: %s\n", strerror(errno));
        return 2;
    }
    execv(argv[1], argv + 1);
    fprintf(stderr, "without_tmpfile: cannot run %s: %s\n", argv[1], strerror(errno));
    return 2;
}
