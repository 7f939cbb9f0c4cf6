// Preloaded into the binary by fault tests to make kernel calls misbehave
// the way some kernels and file systems do. Each fault is asked for by an
// environment variable; without them every call goes through unchanged.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static bool fault_wanted(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value == '1';
}

extern "C" ssize_t copy_file_range(int in_fd, off64_t* in_offset, int out_fd, off64_t* out_offset,
                                   size_t length, unsigned int flags)
{
    // MENDLE_SHIM_COPY_ZERO: the first call copies nothing and says 0, as
    // older kernels do for files under /proc that still hold data
    if (fault_wanted("MENDLE_SHIM_REFUSE")) {
        errno = EXDEV;
        return -1;
    }
    static bool zero_given = false;
    if (fault_wanted("MENDLE_SHIM_COPY_ZERO") && !zero_given) {
        zero_given = true;
        return 0;
    }
    return syscall(SYS_copy_file_range, in_fd, in_offset, out_fd, out_offset, length, flags);
}

extern "C" int close(int fd)
{
    // MENDLE_SHIM_CLOSE_STDOUT: closing standard output reports a lost
    // write, as NFS can
    if (fd == STDOUT_FILENO && fault_wanted("MENDLE_SHIM_CLOSE_STDOUT")) {
        syscall(SYS_close, fd);
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_close, fd));
}

// MENDLE_SHIM_REFUSE: the kernel moves nothing between descriptors, as
// on kernels and files that do not support it
extern "C" ssize_t splice(int in_fd, off64_t* in_offset, int out_fd, off64_t* out_offset, size_t length,
                          unsigned int flags)
{
    if (fault_wanted("MENDLE_SHIM_REFUSE")) {
        errno = EINVAL;
        return -1;
    }
    return syscall(SYS_splice, in_fd, in_offset, out_fd, out_offset, length, flags);
}

extern "C" ssize_t sendfile(int out_fd, int in_fd, off_t* offset, size_t count)
{
    if (fault_wanted("MENDLE_SHIM_REFUSE")) {
        errno = ENOSYS;
        return -1;
    }
    return syscall(SYS_sendfile, out_fd, in_fd, offset, count);
}

// MENDLE_SHIM_SIZE_ZERO: every regular file says its size is 0, as files
// under /proc and /sys do while they hold data
static void hide_size(int result, struct stat* status)
{
    if (result == 0 && fault_wanted("MENDLE_SHIM_SIZE_ZERO") && S_ISREG(status->st_mode))
        status->st_size = 0;
}

extern "C" int fstat(int fd, struct stat* status)
{
    int result = static_cast<int>(syscall(SYS_fstat, fd, status));
    hide_size(result, status);
    return result;
}

extern "C" int fstat64(int fd, struct stat64* status)
{
    return fstat(fd, reinterpret_cast<struct stat*>(status));
}
