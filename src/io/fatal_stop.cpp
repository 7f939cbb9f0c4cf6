#include "io/fatal_stop.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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

message_origins origins_in_messages;

// The message as origins_in_messages says it: with the hex file's name
// first, or its "Line N" that of record N's own file and line.
static std::string with_origin(std::string text)
{
    const message_origins& origins = origins_in_messages;
    if (origins.hex_name)
        return origins.hex_name + (": " + text);
    if (!origins.merged_records)
        return text;
    const std::string_view warning = "Warning: ", line = "Line ";
    size_t at = std::string_view(text).substr(0, warning.size()) == warning ? warning.size() : 0;
    if (std::string_view(text).substr(at, line.size()) != line)
        return text;
    size_t digits = at + line.size(), end = digits;
    long number = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - digits < 18)
        number = number * 10 + (text[end++] - '0');
    if (end == digits || number < 1 || static_cast<size_t>(number) > origins.merged_records->size())
        return text;
    const record_origin& origin = (*origins.merged_records)[static_cast<size_t>(number) - 1];
    return text.substr(0, at) + origin.hex_name + ": Line " + std::to_string(origin.line) + text.substr(end);
}

static bool write_formatted(const char* format, va_list args)
{
    bool written = false;
    char text[1024];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    bool named = origins_in_messages.hex_name || origins_in_messages.merged_records;
    if (length >= 0 && static_cast<size_t>(length) < sizeof text && !named) {
        written = write_all(text, static_cast<size_t>(length));  // no allocation: out of memory is said too
    } else if (length >= 0) {
        // a file name longer than any path, or a name to put in: at full size
        std::string long_text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(long_text.data(), long_text.size(), format, again);
        long_text.resize(static_cast<size_t>(length));
        long_text = with_origin(std::move(long_text));
        written = write_all(long_text.data(), long_text.size());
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
