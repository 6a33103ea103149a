// SPDX-License-Identifier: GPL-3.0-or-later
// A slow disk for the server, loaded with LD_PRELOAD: every fsync and fdatasync takes
// SLOWSYNC_MS milliseconds longer. With SLOWSYNC_DIR set, it keeps the history's files in
// the folders named by SLOWSYNC_FOLLOW (separated by colons: the working folder, the user's
// state folder) as a power cut would leave them, and when the server writes a ticket
// message to the serial line it writes that picture into
// SLOWSYNC_DIR/print-<n>-<ticket>/<k>/ for the k-th followed folder, so that a test can
// rebuild the folders as a power cut right after that print would leave them.
//
// The picture is what a journalling file system such as ext4 promises after a power cut,
// and no more:
// * A file holds what it held when the latest fsync or fdatasync of it began that
//   finished without an error; what was written after is lost. A new file that nobody
//   synced is empty.
// * A name in a folder (a file created, linked or renamed over another, removed; a folder
//   made) counts only once that folder itself was synced after it: until then the folder
//   holds the names it held at its last sync, each naming the file it named then.
// * What the followed folders held when the server started counts as synced.
// The files followed are those whose names contain "history" (the history, its
// write-ahead log, the day state and their temporary files), in every folder below the
// followed ones.
//
// SLOWSYNC_FAIL=<name> makes every sync of a file whose name begins with <name> fail with
// EIO, as a failing disk does; nothing of such a file becomes durable.
//
// It sees the writes, the syncs and the line in the server's own order, which a trace of
// the system calls taken from outside would give only after untangling its threads.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using OpenFn = int (*)(const char *, int, ...);
using OpenatFn = int (*)(int, const char *, int, ...);
using CloseFn = int (*)(int);
using WriteFn = ssize_t (*)(int, const void *, size_t);
using SyncFn = int (*)(int);

template <typename Fn> Fn real(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using Inode = std::pair<dev_t, ino_t>;

Inode inodeOf(const struct stat &info) {
    return {info.st_dev, info.st_ino};
}

// A name in a folder as the last sync of the folder left it: a folder (by its inode) or a
// file (by the shim's number for it, since a removed file's inode is soon another's).
struct Entry {
    bool folder = false;
    Inode inode{};
    long file = 0;
};
using Entries = std::map<std::string, Entry>;

// What a sync is about to make durable: a file's content or a folder's names.
struct Snapshot {
    bool taken = false;
    bool folder = false;
    Inode inode{};
    std::string content;
    std::vector<std::pair<std::string, struct stat>> names;
};

struct State {
    std::mutex mutex;
    std::vector<Inode> roots;
    std::map<Inode, long> files; // the file each inode holds now
    long nextFile = 1;
    std::map<long, std::string> synced;     // a file's durable content
    std::map<Inode, Entries> syncedFolders; // a folder's durable names
    std::string tail;                       // the last bytes written to the serial line
    int ticketBytesWanted = 0;
    std::string ticket;
    int prints = 0;

    State();
    // The number of the file the inode holds now; of a file not seen before nothing is
    // known to be synced.
    long fileAt(const Inode &inode) {
        const auto known = files.find(inode);
        return known != files.end() ? known->second : (files[inode] = nextFile++);
    }
    void scan(const std::string &path, const Inode &inode);
};

// Set while the shim itself works on files, so that its own calls are not followed.
thread_local bool inside = false;

struct Inside {
    const bool was = inside;
    Inside() { inside = true; }
    ~Inside() { inside = was; }
};

const char *picturesFolder() {
    const char *dir = getenv("SLOWSYNC_DIR");
    return dir && *dir ? dir : nullptr;
}

bool followed(const std::string &name) {
    return name.find("history") != std::string::npos;
}

std::string contentOf(int fd, off_t size) {
    std::string content(size_t(size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = pread(fd, content.data() + done, content.size() - done, off_t(done));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    content.resize(done);
    return content;
}

std::string contentAt(const std::string &path) {
    const int fd = real<OpenFn>("open")(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    struct stat info {};
    const std::string content = fstat(fd, &info) == 0 ? contentOf(fd, info.st_size) : "";
    real<CloseFn>("close")(fd);
    return content;
}

// The followed names in the folder open at `fd`, with what each is.
std::vector<std::pair<std::string, struct stat>> namesIn(int fd) {
    std::vector<std::pair<std::string, struct stat>> names;
    const int own = real<OpenatFn>("openat")(fd, ".", O_RDONLY | O_DIRECTORY);
    DIR *dir = own >= 0 ? fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            real<CloseFn>("close")(own);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." || fstatat(own, name.c_str(), &info, AT_SYMLINK_NOFOLLOW))
            continue;
        if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && followed(name)))
            names.emplace_back(name, info);
    }
    closedir(dir);
    return names;
}

State::State() {
    const char *follow = getenv("SLOWSYNC_FOLLOW");
    if (!picturesFolder() || !follow)
        return;
    const Inside guard;
    const std::string list = follow;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string path = list.substr(start, end - start);
        struct stat info {};
        if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            roots.push_back(inodeOf(info));
            scan(path, inodeOf(info));
        }
        start = end + 1;
    }
}

// What the folder holds as the server starts counts as synced.
void State::scan(const std::string &path, const Inode &inode) {
    const int fd = real<OpenFn>("open")(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    Entries &entries = syncedFolders[inode];
    for (const auto &[name, info] : namesIn(fd)) {
        Entry entry{S_ISDIR(info.st_mode), inodeOf(info), 0};
        if (entry.folder) {
            scan(path + "/" + name, entry.inode);
        } else {
            entry.file = fileAt(entry.inode);
            synced[entry.file] = contentAt(path + "/" + name);
        }
        entries[name] = entry;
    }
    real<CloseFn>("close")(fd);
}

State &state() {
    static State instance;
    return instance;
}

bool following() {
    return !inside && picturesFolder() && !state().roots.empty();
}

void writeFile(const std::string &path, const std::string &content) {
    const int fd = real<OpenFn>("open")(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t done = 0; done < content.size();) {
        const ssize_t put =
            real<WriteFn>("write")(fd, content.data() + done, content.size() - done);
        if (put <= 0)
            break;
        done += size_t(put);
    }
    real<CloseFn>("close")(fd);
}

void writePicture(State &s, const Inode &folderInode, const std::string &path) {
    mkdir(path.c_str(), 0755);
    const auto entries = s.syncedFolders.find(folderInode);
    if (entries == s.syncedFolders.end())
        return;
    for (const auto &[name, entry] : entries->second) {
        if (entry.folder)
            writePicture(s, entry.inode, path + "/" + name);
        else
            writeFile(path + "/" + name, s.synced[entry.file]);
    }
}

// The followed folders as a power cut would leave them now, kept for the print of `ticket`.
void keepPicture(State &s, const std::string &ticket) {
    const std::string dir =
        std::string(picturesFolder()) + "/print-" + std::to_string(++s.prints) + "-" + ticket;
    mkdir(dir.c_str(), 0755);
    for (size_t root = 0; root < s.roots.size(); ++root)
        writePicture(s, s.roots[root], dir + "/" + std::to_string(root));
}

// Whether the open about to happen makes a new file (so that an inode used again is
// another file).
bool makesFile(int dir, const char *path, int flags) {
    if (!following() || !path)
        return false;
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return true;
    struct stat info {};
    const Inside guard;
    return (flags & O_CREAT) && fstatat(dir, path, &info, 0) != 0;
}

int opened(int fd, bool made) {
    if (fd < 0 || !made)
        return fd;
    const Inside guard;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        s.files[inodeOf(info)] = s.nextFile++;
    }
    return fd;
}

void noteLine(int fd, const void *bytes, size_t size) {
    if (!following() || size == 0 || !isatty(fd))
        return;
    const Inside guard;
    State &s = state();
    const std::lock_guard lock(s.mutex);
    // The server writes its frames byte by byte: after "!PRINTERN" come the length byte
    // and the ticket's three characters.
    for (size_t i = 0; i < size; ++i) {
        const char byte = static_cast<const char *>(bytes)[i];
        if (s.ticketBytesWanted > 0) {
            if (s.ticketBytesWanted <= 3)
                s.ticket += byte;
            if (--s.ticketBytesWanted == 0)
                keepPicture(s, s.ticket);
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

std::string nameOf(int fd) {
    char link[4096];
    const ssize_t size =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (size <= 0)
        return {};
    const std::string path(link, size_t(size));
    return path.substr(path.rfind('/') + 1);
}

bool failing(int fd) {
    const char *name = getenv("SLOWSYNC_FAIL");
    return name && *name && !inside && nameOf(fd).rfind(name, 0) == 0;
}

// Taken before the sync starts: only what was there then is sure to be on the disk after.
Snapshot beforeSync(int fd) {
    Snapshot snapshot;
    struct stat info {};
    if (!following() || fstat(fd, &info) != 0)
        return snapshot;
    const Inside guard;
    snapshot.inode = inodeOf(info);
    snapshot.folder = S_ISDIR(info.st_mode);
    if (snapshot.folder)
        snapshot.names = namesIn(fd);
    else if (S_ISREG(info.st_mode))
        snapshot.content = contentOf(fd, info.st_size);
    else
        return snapshot;
    snapshot.taken = true;
    return snapshot;
}

void keepSynced(Snapshot &snapshot) {
    if (!snapshot.taken)
        return;
    State &s = state();
    const std::lock_guard lock(s.mutex);
    if (!snapshot.folder) {
        s.synced[s.fileAt(snapshot.inode)] = std::move(snapshot.content);
        return;
    }
    Entries entries;
    for (const auto &[name, info] : snapshot.names) {
        Entry entry{S_ISDIR(info.st_mode), inodeOf(info), 0};
        if (!entry.folder)
            entry.file = s.fileAt(entry.inode);
        entries[name] = entry;
    }
    s.syncedFolders[snapshot.inode] = std::move(entries);
}

int slowSync(int fd, SyncFn sync) {
    const char *ms = getenv("SLOWSYNC_MS");
    usleep(useconds_t((ms ? atoi(ms) : 60) * 1000));
    if (failing(fd)) {
        errno = EIO;
        return -1;
    }
    Snapshot snapshot = beforeSync(fd);
    const int result = sync(fd);
    if (result == 0)
        keepSynced(snapshot);
    return result;
}

mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool made = makesFile(AT_FDCWD, path, flags);
    return opened(real<OpenFn>("open")(path, flags, mode), made);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool made = makesFile(AT_FDCWD, path, flags);
    return opened(real<OpenFn>("open64")(path, flags, mode), made);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool made = makesFile(dir, path, flags);
    return opened(real<OpenatFn>("openat")(dir, path, flags, mode), made);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    const bool made = makesFile(dir, path, flags);
    return opened(real<OpenatFn>("openat64")(dir, path, flags, mode), made);
}

ssize_t write(int fd, const void *bytes, size_t size) {
    const ssize_t written = real<WriteFn>("write")(fd, bytes, size);
    if (written > 0)
        noteLine(fd, bytes, size_t(written));
    return written;
}

int fsync(int fd) {
    return slowSync(fd, real<SyncFn>("fsync"));
}

int fdatasync(int fd) {
    return slowSync(fd, real<SyncFn>("fdatasync"));
}

} // extern "C"
