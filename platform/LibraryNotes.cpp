/*
 * Swaps stdio's stderr for /dev/null and keeps a duplicate of the real one.
 */
#include "platform/LibraryNotes.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE* SilenceLibraryNotes() {
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return stderr;
    std::FILE* own = fdopen(copy, "w");
    std::FILE* nowhere = std::fopen("/dev/null", "we");
    if (!own || !nowhere) {
        // fclose also closes the duplicated descriptor, so close is needed only where fdopen
        // failed.
        if (own)
            std::fclose(own);
        else
            close(copy);
        if (nowhere) std::fclose(nowhere);
        return stderr;
    }
    std::setvbuf(own, nullptr, _IONBF, 0);
    stderr = nowhere;
    return own;
}
