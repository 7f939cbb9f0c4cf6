#include "io/streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal_stop.h"

namespace mendle {

void attach_input(input_stream& in, int fd, const char* read_error_message)
{
    in.fd = fd;
    in.buffer = std::make_unique_for_overwrite<unsigned char[]>(stream_buffer_size);
    in.next = in.end = in.buffer.get();
    in.ended = false;
    in.read_error_message = read_error_message;
}

void grow_pipe(int fd)
{
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void attach_input_bytes(input_stream& in, const void* bytes, size_t count)
{
    in.fd = -1;
    in.buffer.reset();
    in.next = static_cast<const unsigned char*>(bytes);
    in.end = in.next + count;
    in.ended = false;
}

void attach_output(output_stream& out, int fd)
{
    out.fd = fd;
    out.capture = nullptr;
    out.sink = nullptr;
    out.buffer = std::make_unique_for_overwrite<unsigned char[]>(stream_buffer_size);
    out.used = 0;
}

void attach_output_string(output_stream& out, std::string& capture)
{
    attach_output(out, -1);
    out.capture = &capture;
}

void attach_output_sink(output_stream& out, void (*sink)(void*, const unsigned char*, size_t), void* context)
{
    attach_output(out, -1);
    out.sink = sink;
    out.sink_context = context;
}

bool refill_input(input_stream& in)
{
    if (in.ended || in.fd < 0) {
        in.ended = true;
        return false;
    }
    for (;;) {
        ssize_t got = read(in.fd, in.buffer.get(), stream_buffer_size);
        if (got > 0) {
            in.next = in.buffer.get();
            in.end = in.next + got;
            return true;
        }
        if (got == 0) {
            in.ended = true;
            return false;
        }
        if (errno != EINTR)
            stop_run(3, "%s", in.read_error_message);
    }
}

size_t fill_input(input_stream& in, size_t count)
{
    size_t held = static_cast<size_t>(in.end - in.next);
    if (held >= count || in.ended || in.fd < 0)
        return held;
    unsigned char* start = in.buffer.get();
    std::memmove(start, in.next, held);
    in.next = start;
    in.end = start + held;
    while (held < count) {
        ssize_t got = read(in.fd, start + held, stream_buffer_size - held);
        if (got > 0) {
            held += static_cast<size_t>(got);
            in.end = start + held;
        } else if (got == 0) {
            in.ended = true;
            break;
        } else if (errno != EINTR) {
            stop_run(3, "%s", in.read_error_message);
        }
    }
    return held;
}

void read_rest_of_input(input_stream& in, std::string& bytes, size_t limit)
{
    while (bytes.size() <= limit) {
        size_t span = input_available(in);
        if (span == 0)
            return;
        bytes.append(reinterpret_cast<const char*>(in.next), span);
        in.next += span;
    }
}

bool write_output_direct(output_stream& out, const unsigned char* bytes, size_t count)
{
    if (!flush_output(out))
        return false;
    if (out.capture) {
        out.capture->append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
    if (out.sink) {
        out.sink(out.sink_context, bytes, count);
        return true;
    }
    while (count > 0) {
        ssize_t written = write(out.fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool flush_output(output_stream& out)
{
    if (out.used == 0)
        return true;
    size_t count = out.used;
    out.used = 0;
    return write_output_direct(out, out.buffer.get(), count);
}

}  // namespace mendle
