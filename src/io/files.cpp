#include "io/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "io/fatal_stop.h"
#include "io/messages.h"

namespace mendle {

int open_for_reading(const char* name, struct stat& status)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && fstat(fd, &status) != 0)
        error = errno;
    else if (fd >= 0 && S_ISDIR(status.st_mode))
        error = EISDIR;
    if (error == 0)
        return fd;
    // close may change errno, so the first failure is kept in error and put back for the report.
    if (fd >= 0)
        close(fd);
    errno = error;
    report_file_error(name);
    return -1;
}

// Standard output is held by an empty file sealed against writing, so
// that a name that leads back to it (/dev/stdout, /proc/self/fd/1) opens
// something that cannot be written either, as /dev/null could be.
static struct stat held_output_status;
// True only while descriptor 1 is the sealed file and held_output_status describes it;
// open_program_output compares against that status only then.
static bool output_held = false;

static bool hold_standard_output()
{
#ifdef __EMSCRIPTEN__
    return false;  // no sealed files in a page: /dev/null takes its place
#else
    int fd = memfd_create("closed standard output", MFD_ALLOW_SEALING);  // the lowest free: 1 itself
    if (fd < 0)
        return false;
    bool held = fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0 &&
                (fd == STDOUT_FILENO || dup2(fd, STDOUT_FILENO) == STDOUT_FILENO);
    if (fd != STDOUT_FILENO || !held)
        close(fd);  // not held: the caller puts /dev/null in its place
    output_held = held && fstat(STDOUT_FILENO, &held_output_status) == 0;
    return held;
#endif
}

void hold_closed_standard_streams()
{
    // The modes for 0 and 1 are the wrong way round for their use, so reading a closed standard
    // input or writing a closed standard output fails instead of seeming to work. Messages to 2
    // are simply dropped.
    const int modes[3] = {O_WRONLY, O_RDONLY, O_WRONLY};
    // The order must be ascending: open takes the lowest free descriptor, so with 0 and 1 both
    // closed, 0 has to be filled before 1 is tried.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && (fd != STDOUT_FILENO || !hold_standard_output()))
            open("/dev/null", modes[fd]);  // takes the lowest free descriptor: fd
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void report_file_error(const char* name)
{
    write_message("%s: %s\n", name, std::strerror(errno));
}

static const char* clashing_role(const struct stat& status, const guarded_file* guarded, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (same_file(status, *guarded[i].status))
            return guarded[i].role;
    return nullptr;
}

int open_output_file(const char* name, const guarded_file* guarded, size_t count)
{
    // No O_TRUNC here: the name may lead to one of the inputs, and truncating at the open would
    // destroy it before clashing_role could compare them.
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        report_file_error(name);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        report_file_error(name);
        close(fd);
        return -1;
    }
    if (const char* role = clashing_role(status, guarded, count)) {
        close(fd);
        write_message("%s: output file is the same as the %s file\n", name, role);
        return -1;
    }
    // An empty file is left alone: truncating it anyway would make some
    // file systems (ext4) write the whole new file out at the close.
    if (S_ISREG(status.st_mode) && status.st_size > 0 && ftruncate(fd, 0) != 0) {
        report_file_error(name);
        close(fd);
        return -1;
    }
    return fd;
}

bool standard_output_allowed(const guarded_file* guarded, size_t count)
{
    struct stat status;
    // Only a regular file can clash. A terminal or another device may well serve as input and
    // output at once.
    if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    if (const char* role = clashing_role(status, guarded, count)) {
        write_message("standard output: output file is the same as the %s file\n", role);
        return false;
    }
    return true;
}

void unique_fd::reset(int replacement)
{
    // Descriptors 0 to 2 are let go without closing, so a standard stream put in here outlives the
    // object. close_now makes no such exception.
    if (fd > STDERR_FILENO)
        close(fd);
    fd = replacement;
}

bool unique_fd::close_now()
{
    int closing = fd;
    // Cleared before the close, so a failed close is not tried again on a number that may since
    // belong to another file. Holding nothing counts as success.
    fd = -1;
    return closing < 0 || close(closing) == 0;
}

bool open_program_input(program_files& files, const char* name, const char* role)
{
    struct stat& status = files.statuses.emplace_back();
    unique_fd& input = files.inputs.emplace_back();
    bool guarded = true;
    if (name) {
        int fd = open_for_reading(name, status);
        if (fd < 0)
            return false;
        input.reset(fd);
    } else {
        input.reset(STDIN_FILENO);
        guarded = fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    }
    if (guarded)
        files.guarded.push_back({&status, role});
    return true;
}

// The output opened where the name leads, written as it goes.
static bool open_output_directly(program_files& files, const char* name)
{
    files.output_name = name;
    if (!name) {
        if (!standard_output_allowed(files.guarded.data(), files.guarded.size()))
            return false;
        files.output.reset(STDOUT_FILENO);
        return true;
    }
    int fd = open_output_file(name, files.guarded.data(), files.guarded.size());
    files.output.reset(fd);
    struct stat status;
    files.output_is_standard = fd >= 0 && output_held && fstat(fd, &status) == 0 &&
                               same_file(status, held_output_status);
    return fd >= 0;
}

// Where a name for a file not made yet leads, once every symbolic link
// on its last part is followed (a link may name a file still to come);
// false with errno set for a loop or another failure.
static bool follow_links(const char* name, std::string& target)
{
    target = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        // ENOENT is the good end here: the name reached does not exist yet and can be created. If
        // its directory is missing, mkostemp finds that out later.
        if (lstat(target.c_str(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string link(PATH_MAX, '\0');
        ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0)
            return false;
        // readlink adds no NUL and returns the length, so the string is cut to it.
        link.resize(static_cast<size_t>(length));
        size_t slash = target.rfind('/');
        // A relative link counts from the directory that holds it: "a/b" linking to "c" gives
        // "a/c", while a link to "/c" replaces the whole path.
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

bool open_program_output(program_files& files, const char* name)
{
    if (!name)
        return open_output_directly(files, name);
    std::string target;
    struct stat status;
    if (stat(name, &status) == 0) {
        // a device or a FIFO takes the bytes as they come, and a name for
        // standard output (/dev/stdout) writes where it goes
        struct stat standard;
        if (!S_ISREG(status.st_mode) || (fstat(STDOUT_FILENO, &standard) == 0 && same_file(status, standard)))
            return open_output_directly(files, name);
        if (const char* role = clashing_role(status, files.guarded.data(), files.guarded.size())) {
            write_message("%s: output file is the same as the %s file\n", name, role);
            return false;
        }
        // a file that could not be opened for writing is not replaced either
        char* real = access(name, W_OK) == 0 ? realpath(name, nullptr) : nullptr;
        if (!real) {
            report_file_error(name);
            return false;
        }
        target = real;
        std::free(real);
    } else if (errno != ENOENT || !follow_links(name, target)) {
        report_file_error(name);
        return false;
    }
    size_t slash = target.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".mendle-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return open_output_directly(files, name);  // written in place, as a plain output is
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as a new file would be made
    files.output.reset(fd);
    files.output_name = name;
    files.temporary_name = temporary;
    files.replaced_name = target;
    return true;
}

bool open_program_files(program_files& files, const char* first, const char* first_role, const char* second,
                        const char* second_role, const char* output)
{
    return open_program_input(files, first, first_role) && open_program_input(files, second, second_role) &&
           open_program_output(files, output);
}

program_files::~program_files()
{
    if (!temporary_name.empty())
        unlink(temporary_name.c_str());
}

program_streams::program_streams(program_files& files, const char* first_read_error, const char* second_read_error)
    : sink(files.output.get())
{
    for (size_t i = 0; i < files.inputs.size(); ++i) {
        attach_input(inputs.emplace_back(), files.inputs[i].get(), i == 0 ? first_read_error : second_read_error);
        grow_pipe(files.inputs[i].get());
    }
    attach_output(output, sink);
    grow_pipe(files.output.get());
}

exit_status finish_program_output(program_files& files, output_stream& output, exit_status status,
                                  const char* standard_output_message)
{
    bool written = flush_output(output);
    int saved_errno = errno;
    if (status != exit_status::success) {
        if (files.output_name)
            files.output.close_now();
        if (!files.temporary_name.empty())
            unlink(files.temporary_name.c_str());
        files.temporary_name.clear();
        return status;
    }
    bool closed = files.output.close_now();
    if (!closed)
        saved_errno = errno;
    bool replaced = written && closed &&
                    (files.temporary_name.empty() || rename(files.temporary_name.c_str(), files.replaced_name.c_str()) == 0);
    if (written && closed && !replaced)
        saved_errno = errno;
    if (!files.temporary_name.empty() && !replaced)
        unlink(files.temporary_name.c_str());
    files.temporary_name.clear();
    if (replaced)
        return status;
    if (!files.output_name || files.output_is_standard) {
        write_message("%s", standard_output_message);
    } else if (files.output_failure_message) {
        write_message("%s", files.output_failure_message);
    } else {
        errno = saved_errno;
        report_file_error(files.output_name);
    }
    return exit_status::broken_io;
}

exit_status answer_on_standard_output(std::initializer_list<const char*> texts)
{
    bool written = true;
    // After the first failed text the rest are not tried, and the close is skipped as well.
    for (const char* text : texts)
        written = written && write_answer(text);
    if (written && close(STDOUT_FILENO) == 0)
        return exit_status::success;
    write_message("%s", messages::write_failed);
    return exit_status::broken_io;
}

}  // namespace mendle
