// SPDX-License-Identifier: GPL-3.0-or-later
// A slow disk for the server, loaded with LD_PRELOAD: every fsync and fdatasync takes
// SLOWSYNC_MS milliseconds longer, and beside each history file (history.sqlite and its
// write-ahead log) it keeps the file as a power cut would leave it: only the writes a
// finished sync covered. When the server writes a ticket message to the serial line, that
// synced state is copied into SLOWSYNC_DIR/print-<n>-<ticket>/, so a test can open what
// the disk held at the moment of each print.
//
// It sees the writes, the syncs and the line in the server's own order, which a trace of
// the system calls taken from outside would give only after untangling its threads.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using OpenFn = int (*)(const char *, int, ...);
using OpenatFn = int (*)(int, const char *, int, ...);
using CloseFn = int (*)(int);
using WriteFn = ssize_t (*)(int, const void *, size_t);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using TruncateFn = int (*)(int, off_t);
using SyncFn = int (*)(int);

template <typename Fn> Fn real(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// One change to a file that no sync has covered yet.
struct Change {
    bool truncate = false;
    off_t offset = 0;
    std::string bytes;
};

struct State {
    std::mutex mutex;
    std::map<int, std::string> names; // tracked descriptor -> file name
    std::map<std::string, std::vector<Change>> unsynced;
    std::string tail; // the last bytes written to the serial line
    int ticketBytesWanted = 0;
    std::string ticket;
    int prints = 0;
};

State &state() {
    static State instance;
    return instance;
}

// Set while the shim itself works on files, so that its own calls are not tracked.
thread_local bool inside = false;

const char *folder() {
    const char *dir = getenv("SLOWSYNC_DIR");
    return dir && *dir ? dir : nullptr;
}

std::string trackedName(const char *path) {
    if (!path || !folder())
        return {};
    const char *slash = strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    return name == "history.sqlite" || name == "history.sqlite-wal" ? name : std::string();
}

std::string syncedPath(const std::string &name) {
    return std::string(folder()) + "/synced-" + name;
}

void applyToSynced(const std::string &name, const std::vector<Change> &changes) {
    const int fd = real<OpenFn>("open")(syncedPath(name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return;
    for (const Change &change : changes) {
        if (change.truncate)
            real<TruncateFn>("ftruncate")(fd, change.offset);
        else
            real<PwriteFn>("pwrite")(fd, change.bytes.data(), change.bytes.size(), change.offset);
    }
    real<CloseFn>("close")(fd);
}

void copyFile(const std::string &from, const std::string &to) {
    const int in = real<OpenFn>("open")(from.c_str(), O_RDONLY);
    if (in < 0)
        return;
    const int out = real<OpenFn>("open")(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[65536];
    ssize_t got = 0;
    while (out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0)
        real<WriteFn>("write")(out, buffer, size_t(got));
    real<CloseFn>("close")(in);
    if (out >= 0)
        real<CloseFn>("close")(out);
}

// The disk as a power cut would leave it now, kept for the print of `ticket`.
void keepSyncedState(State &s, const std::string &ticket) {
    const std::string dir =
        std::string(folder()) + "/print-" + std::to_string(++s.prints) + "-" + ticket;
    mkdir(dir.c_str(), 0755);
    for (const char *name : {"history.sqlite", "history.sqlite-wal"})
        copyFile(syncedPath(name), dir + "/" + name);
}

// Notes a descriptor just opened; returns it.
int opened(int fd, const char *path) {
    if (fd < 0 || inside)
        return fd;
    const std::string name = trackedName(path);
    if (name.empty())
        return fd;
    inside = true;
    State &s = state();
    {
        const std::lock_guard lock(s.mutex);
        s.names[fd] = name;
        // A file that existed before it was tracked counts as synced as it is.
        struct stat info {};
        if (stat(syncedPath(name).c_str(), &info) != 0)
            copyFile(path, syncedPath(name));
    }
    inside = false;
    return fd;
}

void noteWrite(int fd, const void *bytes, size_t size, off_t offset, bool positioned) {
    if (inside || size == 0 || !folder())
        return;
    inside = true;
    State &s = state();
    {
        const std::lock_guard lock(s.mutex);
        const auto tracked = s.names.find(fd);
        if (tracked != s.names.end()) {
            if (!positioned)
                offset = lseek(fd, 0, SEEK_CUR) - off_t(size);
            s.unsynced[tracked->second].push_back(
                {false, offset, std::string(static_cast<const char *>(bytes), size)});
        } else if (isatty(fd)) {
            // The server writes its frames byte by byte: after "!PRINTERN" come the
            // length byte and the ticket's three characters.
            for (size_t i = 0; i < size; ++i) {
                const char byte = static_cast<const char *>(bytes)[i];
                if (s.ticketBytesWanted > 0) {
                    if (s.ticketBytesWanted <= 3)
                        s.ticket += byte;
                    if (--s.ticketBytesWanted == 0)
                        keepSyncedState(s, s.ticket);
                    continue;
                }
                s.tail += byte;
                if (s.tail.size() > 9)
                    s.tail.erase(0, s.tail.size() - 9);
                if (s.tail == "!PRINTERN") {
                    s.ticketBytesWanted = 4;
                    s.ticket.clear();
                }
            }
        }
    }
    inside = false;
}

int slowSync(int fd, SyncFn sync) {
    const char *ms = getenv("SLOWSYNC_MS");
    usleep(useconds_t((ms ? atoi(ms) : 60) * 1000));
    const int result = sync(fd);
    if (result != 0 || inside || !folder())
        return result;
    inside = true;
    State &s = state();
    {
        const std::lock_guard lock(s.mutex);
        const auto tracked = s.names.find(fd);
        if (tracked != s.names.end()) {
            std::vector<Change> &changes = s.unsynced[tracked->second];
            applyToSynced(tracked->second, changes);
            changes.clear();
        }
    }
    inside = false;
    return result;
}

mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(real<OpenFn>("open")(path, flags, mode), path);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(real<OpenFn>("open64")(path, flags, mode), path);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(real<OpenatFn>("openat")(dir, path, flags, mode), path);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(real<OpenatFn>("openat64")(dir, path, flags, mode), path);
}

int close(int fd) {
    if (!inside) {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        s.names.erase(fd);
    }
    return real<CloseFn>("close")(fd);
}

ssize_t write(int fd, const void *bytes, size_t size) {
    const ssize_t written = real<WriteFn>("write")(fd, bytes, size);
    if (written > 0)
        noteWrite(fd, bytes, size_t(written), 0, false);
    return written;
}

ssize_t pwrite(int fd, const void *bytes, size_t size, off_t offset) {
    const ssize_t written = real<PwriteFn>("pwrite")(fd, bytes, size, offset);
    if (written > 0)
        noteWrite(fd, bytes, size_t(written), offset, true);
    return written;
}

ssize_t pwrite64(int fd, const void *bytes, size_t size, off_t offset) {
    const ssize_t written = real<PwriteFn>("pwrite64")(fd, bytes, size, offset);
    if (written > 0)
        noteWrite(fd, bytes, size_t(written), offset, true);
    return written;
}

int ftruncate(int fd, off_t length) {
    const int result = real<TruncateFn>("ftruncate")(fd, length);
    if (result == 0 && !inside) {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        const auto tracked = s.names.find(fd);
        if (tracked != s.names.end())
            s.unsynced[tracked->second].push_back({true, length, {}});
    }
    return result;
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fsync(int fd) {
    return slowSync(fd, real<SyncFn>("fsync"));
}

int fdatasync(int fd) {
    return slowSync(fd, real<SyncFn>("fdatasync"));
}

} // extern "C"
