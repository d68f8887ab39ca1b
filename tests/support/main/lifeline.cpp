// A test that fails half-way, or a process killed mid-test, runs none of its
// destructors: the servers, mounts, helper processes and folders it made
// would stay. So nothing a test process starts is left to the test alone:
// - the process dies with the process that started it (ctest, which leaves
//   its tests running when it is ended itself);
// - its temporary files are made in a folder of its own: as root, mounted
//   over /tmp (or TMPDIR) in a mount namespace of its own, so the test's
//   paths read as they would without it, and its mounts are seen by no other
//   process and go with it; elsewhere the folder is named as TMPDIR, which
//   the programs it starts inherit;
// - every process it starts, a server that left its session or a helper the
//   test stopped (SIGSTOP) among them, is in a cgroup of its own (where the
//   machine lets one be made; elsewhere each carries a mark in its
//   environment);
// - a watcher, started first and outside the cgroup (a session of its own,
//   so Ctrl+C reaches only the test), waits for the test process's end: the
//   close of a pipe only it holds, which the kernel closes however it ends,
//   or its exit seen through a pidfd where a child forked without exec still
//   holds the pipe; then it stops the PostgreSQL servers left in the folder
//   (so they remove their shared memory), ends every process of the cgroup
//   or with the mark, unmounts what is left in the folder and removes it.
// The watcher holds the test's standard output and error until it is done,
// so ctest counts a test ended only once nothing of it is left.
#include "lifeline.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

bool ownMounts = false;
std::string ownCgroup;
std::string ownFolder;
constexpr const char *kMark = "TREVANTA_TEST_LIFELINE";

std::string read_file(const std::string &path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

bool write_file(const std::string &path, const std::string &text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

std::vector<std::string> split(const std::string &text, char at)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == at) {
            parts.push_back(text.substr(from, i - from));
            from = i + 1;
        }
    return parts;
}

// A path as /proc/self/mountinfo writes it: space, tab, newline and
// backslash as \ooo.
std::string unescaped(const std::string &field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i)
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    return path;
}

struct Mount {
    long id = 0;
    long parent = 0;
    std::string at;
    std::string type;
};

// Each mount of this process's namespace, in mount order.
std::vector<Mount> mounts()
{
    std::vector<Mount> found;
    for (const std::string &line : split(read_file("/proc/self/mountinfo"), '\n')) {
        const std::vector<std::string> fields = split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end())
            continue;
        found.push_back({std::atol(fields[0].c_str()), std::atol(fields[1].c_str()), unescaped(fields[4]), *(dash + 1)});
    }
    return found;
}

// The cgroup (v2) this process is in, as a folder, or "".
std::string own_cgroup_folder()
{
    std::string root;
    for (const Mount &mount : mounts())
        if (mount.type == "cgroup2") {
            root = mount.at;
            break;
        }
    if (root.empty())
        return {};
    for (const std::string &line : split(read_file("/proc/self/cgroup"), '\n'))
        if (line.rfind("0::", 0) == 0)
            return root + line.substr(3);
    return {};
}

void sleep_ms(int ms)
{
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&t, nullptr);
}

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// --- What the watcher does once the test process is gone ---------------------

struct Leftovers {
    std::string folder; // as the process that started the test sees it
    std::string inside; // as the test saw it: its TMPDIR, or /tmp mounted over
    bool mountedOver = false;
    std::string cgroup;
    std::string mark; // "TREVANTA_TEST_LIFELINE=<folder>"
    int servers = 0;
    int processes = 0;
    int mountsLeft = 0;
};

Leftovers *leftovers = nullptr;

// A server's postmaster stands in its data folder: told to stop at once
// (SIGQUIT), it ends its sessions and removes its shared memory.
int stop_server(const char *path, const struct stat *, int kind, FTW *at)
{
    if (kind != FTW_F || std::strcmp(path + at->base, "postmaster.pid") != 0)
        return 0;
    const pid_t pid = pid_t(std::atol(read_file(path).c_str()));
    if (pid <= 1)
        return 0;
    const std::string data(path, size_t(at->base - 1));
    char cwd[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0 || data != std::string(cwd, size_t(n)))
        return 0;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGQUIT);
    for (int waited = 0; alive(pid) && waited < 10000; waited += 10)
        sleep_ms(10);
    ++leftovers->servers;
    return 0;
}

// The cgroups a test started inside its own (a test executable run by a
// test) go first: a cgroup with children is not removed.
void remove_cgroup(const std::string &folder)
{
    if (DIR *dir = ::opendir(folder.c_str())) {
        std::vector<std::string> inner;
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_type == DT_DIR && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                inner.push_back(folder + '/' + entry->d_name);
        ::closedir(dir);
        for (const std::string &child : inner)
            remove_cgroup(child);
    }
    ::rmdir(folder.c_str());
}

void end_cgroup()
{
    if (leftovers->cgroup.empty())
        return;
    const std::string procs = read_file(leftovers->cgroup + "/cgroup.procs");
    leftovers->processes += int(std::count(procs.begin(), procs.end(), '\n'));
    if (!write_file(leftovers->cgroup + "/cgroup.kill", "1")) {
        // Before cgroup.kill (Linux 5.14): frozen, so none forks meanwhile.
        write_file(leftovers->cgroup + "/cgroup.freeze", "1");
        for (int round = 0; round < 100; ++round) {
            const std::string left = read_file(leftovers->cgroup + "/cgroup.procs");
            if (left.empty())
                break;
            for (const std::string &pid : split(left, '\n'))
                if (!pid.empty())
                    ::kill(pid_t(std::atol(pid.c_str())), SIGKILL);
            sleep_ms(10);
        }
    }
    for (int waited = 0; waited < 10000; waited += 10) {
        if (read_file(leftovers->cgroup + "/cgroup.events").find("populated 0") != std::string::npos)
            break;
        sleep_ms(10);
    }
    remove_cgroup(leftovers->cgroup);
}

// Where no cgroup could be made: the processes whose environment carries
// this test's mark (each program inherits it).
void end_marked()
{
    const std::string wanted = leftovers->mark + '\0';
    for (int round = 0; round < 50; ++round) {
        int found = 0;
        DIR *proc = ::opendir("/proc");
        if (!proc)
            return;
        while (const dirent *entry = ::readdir(proc)) {
            const pid_t pid = pid_t(std::atol(entry->d_name));
            if (pid <= 1 || pid == ::getpid())
                continue;
            const std::string environment = '\0' + read_file("/proc/" + std::string(entry->d_name) + "/environ");
            if (environment.find('\0' + wanted) == std::string::npos)
                continue;
            ::kill(pid, SIGKILL);
            ++found;
        }
        ::closedir(proc);
        if (found == 0)
            return;
        leftovers->processes += round == 0 ? found : 0;
        sleep_ms(20);
    }
}

void run_quietly(const char *const argv[])
{
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ) == 0)
        ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

// The mounts left in the folder, the innermost first; a user's FUSE mount
// through fusermount, which may unmount it where umount may not. A folder
// mounted over /tmp goes last, and with it the namespace's copies of what
// was mounted under /tmp outside, which are not the test's.
void unmount_left()
{
    const std::vector<Mount> all = mounts();
    long over = -1;
    if (leftovers->mountedOver)
        for (const Mount &mount : all)
            if (mount.at == leftovers->inside)
                over = mount.id;
    auto inside = [&](const Mount &mount) {
        if (!leftovers->mountedOver)
            return mount.at.rfind(leftovers->folder + '/', 0) == 0;
        for (long parent = mount.parent; parent > 0;) {
            if (parent == over)
                return true;
            const auto up = std::find_if(all.begin(), all.end(), [&](const Mount &m) { return m.id == parent; });
            parent = up == all.end() || up->parent == up->id ? 0 : up->parent;
        }
        return false;
    };
    std::vector<std::string> left;
    for (const Mount &mount : all)
        if (inside(mount))
            left.push_back(mount.at);
    std::sort(left.begin(), left.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    for (const std::string &at : left) {
        ++leftovers->mountsLeft;
        if (::umount2(at.c_str(), MNT_DETACH) == 0)
            continue;
        for (const char *tool : {"fusermount3", "fusermount"}) {
            const char *const argv[] = {tool, "-u", "-z", at.c_str(), nullptr};
            run_quietly(argv);
        }
    }
    if (over > 0)
        ::umount2(leftovers->inside.c_str(), MNT_DETACH);
}

// A file kept by its flags (chattr +i, +a) or a folder closed to its owner
// (mode 000, 555) does not stop the removal.
int open_up(const char *path, const struct stat *info, int kind, FTW *)
{
    if (kind == FTW_SL)
        return 0;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
            flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    if (kind == FTW_D || kind == FTW_DNR)
        ::chmod(path, (info->st_mode & 07777) | S_IRWXU);
    return 0;
}

int remove_entry(const char *path, const struct stat *, int, FTW *)
{
    ::remove(path);
    return 0;
}

// Removed whole, on its own file system only: a mount that could not be
// undone is not walked into.
void remove_folder()
{
    ::nftw(leftovers->folder.c_str(), open_up, 32, FTW_PHYS | FTW_MOUNT);
    ::nftw(leftovers->folder.c_str(), remove_entry, 32, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}

[[noreturn]] void watch(int lifeline, pid_t test, Leftovers gone)
{
    leftovers = &gone;
    ::setsid();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signal, SIG_IGN);
    ::prctl(PR_SET_NAME, "test lifeline");
    if (::chdir("/") != 0) {
        // Nothing depends on it: the folder is named by its whole path.
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        ::close(null);
    }
    // The test says first whether it joined the cgroup, then nothing: the
    // pipe's close, or the test's exit where a child forked without exec
    // keeps the pipe open, ends the wait.
    const int pidfd = int(::syscall(SYS_pidfd_open, test, 0));
    char joined = 0;
    bool said = false;
    // Gone before the pidfd was had (the pid may be another's by now).
    const bool goneAlready = ::getppid() != test;
    while (!goneAlready) {
        pollfd waits[2] = {{lifeline, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (::poll(waits, pidfd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char byte;
            const ssize_t n = ::read(lifeline, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
            if (n == 1 && !said) {
                joined = byte;
                said = true;
            }
        }
        if (pidfd >= 0 && (waits[1].revents & POLLIN) != 0)
            break;
    }
    pollfd left{lifeline, POLLIN, 0};
    if (!said && ::poll(&left, 1, 0) == 1 && (left.revents & POLLIN) != 0 && ::read(lifeline, &joined, 1) != 1)
        joined = 0;
    // A wait on a server or a mount that does not answer must not hold the
    // test's ctest forever.
    ::alarm(120);
    ::nftw(gone.inside.c_str(), stop_server, 32, FTW_PHYS | FTW_MOUNT);
    const bool cgroupHeld = joined == 'c';
    end_cgroup();
    if (!cgroupHeld)
        end_marked();
    unmount_left();
    remove_folder();
    if (gone.servers + gone.processes + gone.mountsLeft > 0)
        std::fprintf(stderr, "test lifeline: the test left %d server(s), %d process(es) and %d mount(s), ended and removed\n",
                     gone.servers, gone.processes, gone.mountsLeft);
    ::_exit(0);
}

} // namespace

namespace testsupport {

bool own_mounts()
{
    return ownMounts;
}

std::string own_cgroup()
{
    return ownCgroup;
}

std::string own_folder()
{
    return ownFolder;
}

void take_lifeline(const char *program)
{
    // ctest, ended, leaves its tests running: each ends with it.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);

    Leftovers gone;
    const char *given = std::getenv("TMPDIR");
    std::string base = given && *given ? given : "/tmp";
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        base = "/tmp";
    const char *name = std::strrchr(program, '/');
    std::string folder = base + '/' + (name ? name + 1 : program) + ".XXXXXX";
    if (!::mkdtemp(folder.data()))
        return;
    // Others' programs (a server run as postgres, a print filter as lp) make
    // their files in it too, as in /tmp.
    ::chmod(folder.c_str(), 01777);
    gone.folder = folder;
    gone.inside = folder;
    gone.mark = std::string(kMark) + '=' + folder;
    ownFolder = folder;
    ::setenv(kMark, folder.c_str(), 1);

    ownMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // Mounted over the temporary folder, the test's paths are as long as they
    // are without it (a window that shows a path fits it as it would).
    if (ownMounts && ::mount(folder.c_str(), base.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        gone.inside = base;
        gone.mountedOver = true;
    } else {
        ::setenv("TMPDIR", folder.c_str(), 1);
    }

    const char *cgroupWanted = std::getenv("TREVANTA_TEST_CGROUP");
    const std::string cgroups = cgroupWanted && std::strcmp(cgroupWanted, "no") == 0 ? std::string() : own_cgroup_folder();
    if (!cgroups.empty()) {
        const std::string mine = cgroups + '/' + folder.substr(folder.rfind('/') + 1);
        if (::mkdir(mine.c_str(), 0755) == 0)
            gone.cgroup = mine;
    }

    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0)
        return;
    const pid_t test = ::getpid();
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(lifeline[1]);
        watch(lifeline[0], test, gone);
    }
    ::close(lifeline[0]);
    if (watcher < 0) {
        ::close(lifeline[1]);
        return;
    }
    // Joined only now, so that the watcher stays outside it.
    const bool joined = !gone.cgroup.empty() && write_file(gone.cgroup + "/cgroup.procs", std::to_string(::getpid()));
    if (joined)
        ownCgroup = gone.cgroup;
    const char said = joined ? 'c' : 'n';
    if (::write(lifeline[1], &said, 1) != 1) {
        // The watcher then looks for both.
    }
    // The write end stays open, unused, until the process ends.
}

} // namespace testsupport
