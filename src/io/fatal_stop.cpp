/*
 * Formats messages and writes them straight to a descriptor, with no stdio buffer that would need
 * flushing. message_fd is shared by all of it: write_answer points it at standard output for one
 * text and then puts it back. stop_run sends its message the same way before it throws the status.
 */
#include "io/fatal_stop.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace mendle {

int message_fd = 2;

// False when the text could not all go.
static bool write_all(const char* next, size_t length)
{
    // write may take only part of the text, so the loop goes on from where it stopped.
    while (length > 0) {
        ssize_t written = write(message_fd, next, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;  // nowhere left to complain to
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

static bool write_formatted(const char* format, va_list args)
{
    bool written = false;
    char text[1024];
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    // The terminating NUL needs a place too: 1023 characters fit in text, 1024 take the long way.
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        written = write_all(text, static_cast<size_t>(length));
    } else if (length >= 0) {
        // a file name longer than any path: format it again at full size
        std::string long_text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(long_text.data(), long_text.size(), format, again);
        written = write_all(long_text.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return written;
}

void write_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

bool write_answer(const char* text)
{
    int saved = message_fd;
    message_fd = STDOUT_FILENO;
    bool written = write_all(text, std::strlen(text));
    message_fd = saved;
    return written;
}

void stop_run(exit_status status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
    // Thrown whether or not the message could be written, so the status is not lost with it.
    throw fatal_stop{status};
}

}  // namespace mendle
