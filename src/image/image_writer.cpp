#include "image/image_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal_stop.h"

namespace mendle {

void stop_on_write_error()
{
    stop_run(3, "Error writing output file.\n");
}

void put_bytes(image_writer& writer, const unsigned char* bytes, size_t count)
{
    output_stream& out = *writer.out;
    while (count > 0) {
        if (out.used == stream_buffer_size && !flush_output(out))
            stop_on_write_error();
        size_t room = std::min(count, stream_buffer_size - out.used);
        std::memcpy(out.buffer.get() + out.used, bytes, room);
        out.used += room;
        bytes += room;
        count -= room;
    }
}

void put_image_bytes(image_writer& writer, const unsigned char* bytes, size_t count)
{
    if (!writer.tape_mode) {
        put_bytes(writer, bytes, count);
        return;
    }
    while (count > 0) {
        size_t span = std::min(count, bytes_before_checksum(writer.tracker));
        put_bytes(writer, bytes, span);
        bool checksum_due = track_bytes(writer.tracker, bytes, span);
        bytes += span;
        count -= span;
        if (checksum_due) {
            if (read_input_byte(*writer.input) < 0)  // the old checksum
                image_input_ended(writer);
            put_byte(writer, writer.tracker.tape_sum);
        }
    }
}

// The largest span that can be taken from the input buffer and written
// as image bytes before the tracker needs the input itself.
static size_t image_span(image_writer& writer, uint64_t wanted)
{
    size_t span = input_available(*writer.input);
    if (wanted < span)
        span = static_cast<size_t>(wanted);
    if (writer.tape_mode)
        span = std::min(span, bytes_before_checksum(writer.tracker));
    return span;
}

uint64_t copy_image_bytes(image_writer& writer, uint64_t count)
{
    input_stream& in = *writer.input;
    uint64_t copied = 0;
    while (copied < count) {
        size_t span = image_span(writer, count - copied);
        if (span == 0)
            break;
        const unsigned char* bytes = in.next;
        in.next += span;  // taken before the tracker may read past them
        put_image_bytes(writer, bytes, span);
        copied += span;
    }
    return copied;
}

void put_image_zeros(image_writer& writer, uint64_t count)
{
    static const unsigned char zeros[4096] = {};
    while (count > 0) {
        size_t span = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
        put_image_bytes(writer, zeros, span);
        count -= span;
    }
}

void image_input_ended(const image_writer& writer)
{
    if (writer.early_end_message)
        stop_run(3, "%s", writer.early_end_message);
}

// How the kernel can move the untracked tail between two descriptors
// without it passing through our buffers.
enum class kernel_move { none, copy_range, send, splice };

static kernel_move kernel_move_between(int in_fd, const output_stream& out)
{
    struct stat in_status, out_status;
    if (out.capture || out.sink || in_fd < 0 || fstat(in_fd, &in_status) != 0 || fstat(out.fd, &out_status) != 0)
        return kernel_move::none;
    if (S_ISFIFO(in_status.st_mode))
        return kernel_move::splice;  // into a file or another pipe
    if (S_ISREG(in_status.st_mode) && S_ISREG(out_status.st_mode))
        return kernel_move::copy_range;
    if (S_ISREG(in_status.st_mode) && S_ISFIFO(out_status.st_mode))
        return kernel_move::send;
    return kernel_move::none;
}

// Lets the kernel move the rest of the input to the output, as far as it
// will. It may stop anywhere: a call refused here (another file system,
// an old kernel, an append-mode output, a file it will not do), a 0 that
// is not the end, or a real failure. The caller goes on with reads and
// writes from there; they find the real end, and meet a real failure
// again and report it as always.
static void move_in_kernel(input_stream& in, output_stream& out)
{
    kernel_move how = kernel_move_between(in.fd, out);
    if (how == kernel_move::none)
        return;
    // as much as one call can take: the kernel moves it in its own pieces
    const size_t most = how == kernel_move::copy_range ? SSIZE_MAX >> 30 << 30 : size_t{1} << 30;
    for (;;) {
        ssize_t moved;
        switch (how) {
        case kernel_move::copy_range: moved = copy_file_range(in.fd, nullptr, out.fd, nullptr, most, 0); break;
        case kernel_move::send: moved = sendfile(out.fd, in.fd, nullptr, most); break;
        default: moved = splice(in.fd, nullptr, out.fd, nullptr, most, SPLICE_F_MOVE | SPLICE_F_MORE); break;
        }
        if (moved > 0)
            continue;
        if (moved == 0 || errno != EINTR)
            return;
    }
}

void copy_rest_of_image(image_writer& writer)
{
    input_stream& in = *writer.input;
    while (writer.tape_mode && writer.tracker.tape_armed) {
        uint64_t wanted = bytes_before_checksum(writer.tracker);
        if (copy_image_bytes(writer, wanted) < wanted) {
            image_input_ended(writer);
            return;  // the input ended inside the block
        }
    }
    // Untracked from here on: plain copying, in whole buffers. What is
    // left when the input turns out to end here waits for the close.
    put_bytes(writer, in.next, static_cast<size_t>(in.end - in.next));
    in.next = in.end;
    if (!refill_input(in))
        return;
    if (!write_output_direct(*writer.out, in.next, static_cast<size_t>(in.end - in.next)))
        stop_on_write_error();
    in.next = in.end;
    move_in_kernel(in, *writer.out);
    while (refill_input(in)) {
        if (!write_output_direct(*writer.out, in.next, static_cast<size_t>(in.end - in.next)))
            stop_on_write_error();
        in.next = in.end;
    }
}

}  // namespace mendle
