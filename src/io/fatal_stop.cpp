#include "io/fatal_stop.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace mendle {

int message_fd = 2;

static void write_all(const char* next, size_t length)
{
    while (length > 0) {
        ssize_t written = write(message_fd, next, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // nowhere left to complain to
        next += written;
        length -= static_cast<size_t>(written);
    }
}

static void write_formatted(const char* format, va_list args)
{
    char text[1024];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        write_all(text, static_cast<size_t>(length));
    } else if (length >= 0) {
        // a file name longer than any path: format it again at full size
        std::string long_text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(long_text.data(), long_text.size(), format, again);
        write_all(long_text.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

void write_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

void write_answer(const char* text)
{
    int saved = message_fd;
    message_fd = STDOUT_FILENO;
    write_message("%s", text);
    message_fd = saved;
}

void stop_run(int status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
    throw fatal_stop{status};
}

}  // namespace mendle
