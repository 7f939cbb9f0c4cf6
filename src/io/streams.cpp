#include "io/streams.h"

#include "io/crc32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal_stop.h"

namespace mendle {

static constexpr size_t page_size = 4096;

stream_buffer allocate_stream_buffer(size_t size)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 5000
    // becomes 8192.
    void* bytes = std::aligned_alloc(page_size, (size + page_size - 1) / page_size * page_size);
    if (!bytes)
        throw std::bad_alloc();
    return stream_buffer(static_cast<unsigned char*>(bytes));
}

void attach_input(input_stream& in, int fd, const char* read_error_message)
{
    in = input_stream{};
    in.fd = fd;
    in.buffer = allocate_stream_buffer(stream_buffer_size);
    in.next = in.end = in.buffer.get();
    in.read_error_message = read_error_message;
}

// No buffer is allocated, and refill_input and fill_input take its absence to mean there is
// nothing more to read. The caller's memory must outlive the stream's use of it.
void attach_input_bytes(input_stream& in, const void* bytes, size_t count)
{
    in = input_stream{};
    in.next = static_cast<const unsigned char*>(bytes);
    in.end = in.next + count;
}

void attach_input_chunks(input_stream& in, const void* bytes, size_t count, size_t chunk)
{
    attach_input(in, -1, "");
    in.source = static_cast<const unsigned char*>(bytes);
    in.source_left = count;
    // A chunk of 0 would make read_more return 0, which its callers take for the end of input.
    in.chunk = std::clamp<size_t>(chunk, 1, stream_buffer_size);
}

// One read into room bytes at start: how many came, 0 at the end.
size_t read_more(input_stream& in, unsigned char* start, size_t room)
{
    // One call stays within one source, so it may return less than room while more is to come;
    // fill_input loops for that reason.
    if (in.put_back_at < in.put_back.size()) {
        size_t count = std::min(room, in.put_back.size() - in.put_back_at);
        std::memcpy(start, in.put_back.data() + in.put_back_at, count);
        in.put_back_at += count;
        return count;
    }
    if (in.fd < 0) {
        size_t count = std::min({room, in.chunk, in.source_left});
        // An empty input may have a null source, which memcpy must not be given even for 0 bytes.
        if (count > 0)
            std::memcpy(start, in.source, count);
        in.source += count;
        in.source_left -= count;
        return count;
    }
    for (;;) {
        ssize_t got = read(in.fd, start, room);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            stop_run(exit_status::broken_io, "%s", in.read_error_message);
    }
}

bool refill_input(input_stream& in)
{
    if (in.ended || !in.buffer) {
        in.ended = true;
        return false;
    }
    if (in.before_refill)
        in.before_refill(in.refill_context);
    size_t got = read_more(in, in.buffer.get(), stream_buffer_size);
    in.next = in.buffer.get();
    in.end = in.next + got;
    in.ended = got == 0;
    return got > 0;
}

// Bytes still held move to the front to make room behind them: with 10 held and 128 wanted, the 10
// are moved and up to 131062 more are read. A count above stream_buffer_size would end in a read
// with no room, whose 0 would pass for the end. When the input ends early, the shorter span is
// still there to be taken.
byte_span fill_input(input_stream& in, size_t count)
{
    size_t held = static_cast<size_t>(in.end - in.next);
    if (held >= count || in.ended || !in.buffer)
        return buffered_input(in);
    if (in.before_refill)
        in.before_refill(in.refill_context);
    unsigned char* start = in.buffer.get();
    std::memmove(start, in.next, held);
    in.next = start;
    in.end = start + held;
    while (held < count) {
        size_t got = read_more(in, start + held, stream_buffer_size - held);
        if (got == 0) {
            in.ended = true;
            break;
        }
        held += got;
        in.end = start + held;
    }
    return buffered_input(in);
}

void put_back_input(input_stream& in, std::string bytes)
{
    in.put_back = std::move(bytes);
    in.put_back_at = 0;
    // The read ahead may have met the end, and refill_input would then refuse to hand these bytes
    // out.
    in.ended = false;
    if (!in.buffer) {  // bytes in memory: all there is, and now these
        in.next = reinterpret_cast<const unsigned char*>(in.put_back.data());
        in.end = in.next + in.put_back.size();
        // Marks them as handed out already, since the cursor now covers them directly.
        in.put_back_at = in.put_back.size();
    }
}

long long file_input_left(const input_stream& in)
{
    struct stat status;
    // a size of 0 says nothing: files under /proc and /sys give it and
    // hold data all the same
    if (in.fd < 0 || in.ended || in.put_back_at < in.put_back.size() || fstat(in.fd, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size == 0)
        return -1;
    // The offset is past what the buffer holds, so buffered bytes are not counted: after a first
    // read of 131072 from a file of 200000, 68928 are left.
    off_t at = lseek(in.fd, 0, SEEK_CUR);
    if (at < 0 || at > status.st_size)
        return -1;
    return static_cast<long long>(status.st_size - at);
}

uint64_t skip_input(input_stream& in, uint64_t count)
{
    uint64_t skipped = 0;
    while (skipped < count) {
        byte_span bytes = buffered_input(in);
        if (bytes.empty()) {
            long long left = input_crc_running(in) ? -1 : file_input_left(in);  // counted bytes are read
            if (left >= 0) {
                uint64_t jump = std::min<uint64_t>(static_cast<uint64_t>(left), count - skipped);
                if (jump > 0 && lseek(in.fd, static_cast<off_t>(jump), SEEK_CUR) >= 0) {
                    skipped += jump;
                    continue;
                }
            }
            bytes = input_bytes(in);
            if (bytes.empty())
                break;
        }
        size_t span = static_cast<size_t>(std::min<uint64_t>(bytes.size(), count - skipped));
        consume_input(in, span);
        skipped += span;
    }
    return skipped;
}

void start_input_crc(input_stream& in, uint64_t count)
{
    in.crc = 0;
    in.crc_left = count;
}

void add_to_input_crc(input_stream& in, const unsigned char* bytes, size_t count)
{
    size_t counted = static_cast<size_t>(std::min<uint64_t>(count, in.crc_left));
    in.crc = crc32_update(in.crc, bytes, counted);
    in.crc_left -= counted;
}

void read_rest_of_input(input_stream& in, std::string& bytes, size_t limit)
{
    // a file of known size is taken without growing the string as it goes
    if (long long left = file_input_left(in); left > 0)
        bytes.reserve(bytes.size() + buffered_input(in).size() +
                      std::min<size_t>(static_cast<size_t>(left), limit) + 1);
    // Goes on at exactly limit, so that input that just fits is told from input that is too long.
    // Whole spans are appended, so bytes may end well past limit; callers compare its size with
    // limit.
    while (bytes.size() <= limit) {
        byte_span span = input_bytes(in);
        if (span.empty())
            return;
        bytes.append(reinterpret_cast<const char*>(span.data()), span.size());
        consume_input(in, span.size());
    }
}

// A write may take part of the bytes, so the rest is offered again. After a failure, those already
// written stay written.
bool fd_sink::take(byte_span bytes)
{
    const unsigned char* next = bytes.data();
    size_t count = bytes.size();
    while (count > 0) {
        ssize_t written = write(fd, next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            // A write of 0 sets no errno, but callers expect one with a false.
            errno = EIO;
            return false;
        }
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// The sink is kept by address and must outlive the stream's use of it.
void attach_output(output_stream& out, byte_sink& sink, bool buffered)
{
    out.sink = &sink;
    out.capacity = buffered ? stream_buffer_size : 0;
    out.buffer = buffered ? allocate_stream_buffer(stream_buffer_size) : nullptr;
    out.used = 0;
}

// With 100 bytes buffered and 200000 put, 130972 fill the buffer, it is flushed, and the last
// 69028 are buffered. Unbuffered, used and capacity are both 0, so the first test sends everything
// straight on and the null buffer is not touched.
bool put_output(output_stream& out, byte_span bytes)
{
    while (!bytes.empty()) {
        // whole buffers' worth go as they are, without a copy
        if (out.used == 0 && bytes.size() >= out.capacity)
            return out.sink->take(bytes);
        if (out.used == out.capacity && !flush_output(out))
            return false;
        size_t room = std::min(bytes.size(), out.capacity - out.used);
        std::memcpy(out.buffer.get() + out.used, bytes.data(), room);
        out.used += room;
        bytes = bytes.subspan(room);
    }
    return true;
}

bool flush_output(output_stream& out)
{
    if (out.used == 0)
        return true;
    size_t count = out.used;
    // Cleared before the write, so a failed flush is not repeated with bytes that may be partly
    // out. The failure is reported this once: a later flush with nothing new returns true.
    out.used = 0;
    return out.sink->take({out.buffer.get(), count});
}

void grow_pipe(int fd)
{
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace mendle
