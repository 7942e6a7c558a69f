/* A disk that fills up, for the tests that run the real kelrpt over one: loaded before the program
 * (LD_PRELOAD), it lets the writes into files under the folder KEL_FULL_DISK_FOLDER names take
 * KEL_FULL_DISK_ROOM bytes in all, the last write the part that fits, then fails every further one
 * with ENOSPC, as a full disk does. Writes anywhere else, and every write when the two are not
 * set, pass unchanged. Neither the program nor the library reads these variables: only this
 * object, which no build of them contains.
 *
 * It stands under the system calls, so the program's whole road to the disk (the file-system
 * interface, the atomic writer, the PDF writer) is the one a user runs. A descriptor belongs to
 * the folder when /proc/self/fd names a path under it; it takes no lock and allocates nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static char folder[PATH_MAX];
static size_t folderLength;
static long long room = -1; /* bytes left; -1 no limit */

__attribute__((constructor)) static void start(void) {
    const char* where = getenv("KEL_FULL_DISK_FOLDER");
    const char* bytes = getenv("KEL_FULL_DISK_ROOM");
    if (where == NULL || bytes == NULL || *where == '\0' || *bytes == '\0') return;
    /* The folder as /proc/self/fd names what is in it: links resolved. */
    if (realpath(where, folder) == NULL) {
        if (strlen(where) >= sizeof folder) return;
        strcpy(folder, where);
    }
    folderLength = strlen(folder);
    while (folderLength > 1 && folder[folderLength - 1] == '/') folder[--folderLength] = '\0';
    room = atoll(bytes);
    if (room < 0) room = 0;
}

static int inFolder(int fd) {
    char link[64], path[PATH_MAX];
    if (folderLength == 0) return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return (size_t)n > folderLength && strncmp(path, folder, folderLength) == 0 && path[folderLength] == '/';
}

/* How many of `n` bytes the disk still takes; 0 when it is full. */
static size_t take(size_t n) {
    long long left = __atomic_load_n(&room, __ATOMIC_SEQ_CST);
    for (;;) {
        const long long taken = left < (long long)n ? left : (long long)n;
        if (__atomic_compare_exchange_n(&room, &left, left - taken, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return (size_t)taken;
    }
}

/* The file-system interface writes with write(2). (The C library's own stdio writes call it
 * inside the library, where this one is not seen.) */
ssize_t write(int fd, const void* data, size_t n) {
    static ssize_t (*next)(int, const void*, size_t);
    if (next == NULL) next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (room < 0 || n == 0 || !inFolder(fd)) return next(fd, data, n);
    const size_t fits = take(n);
    if (fits == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = next(fd, data, fits);
    /* What the write did not use stays free. */
    const size_t used = written > 0 ? (size_t)written : 0;
    if (used < fits) __atomic_add_fetch(&room, (long long)(fits - used), __ATOMIC_SEQ_CST);
    return written;
}
