#include "image/image_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <sys/sendfile.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal_stop.h"
#include "io/messages.h"

namespace mendle {

void stop_on_write_error()
{
    stop_run(exit_status::broken_io, "%s", messages::write_failed);
}

static void write_held_before_refill(void* context)
{
    flush_held(*static_cast<image_writer*>(context));
}

void start_in_place(image_writer& writer)
{
    if (!writable_input(*writer.input) || output_discarded(*writer.out))
        return;
    writer.in_place = true;
    call_before_refill(*writer.input, write_held_before_refill, &writer);
}

void end_in_place(image_writer& writer)
{
    if (writer.in_place)
        call_before_refill(*writer.input, nullptr, nullptr);
    writer.in_place = false;
}

bool write_held(image_writer& writer)
{
    byte_span held{writer.held, writer.held_count};
    writer.held_count = 0;
    return flush_output(*writer.out) && put_output(*writer.out, held);
}

// Adds count bytes at at to what is held: they follow it, or what is held
// goes out first.
static void extend_held(image_writer& writer, const unsigned char* at, size_t count)
{
    if (writer.held_count > 0 && writer.held + writer.held_count != at)
        flush_held(writer);
    if (writer.held_count == 0)
        writer.held = at;
    writer.held_count += count;
}

void hold_input(image_writer& writer, size_t count)
{
    input_stream& in = *writer.input;
    const unsigned char* at = buffered_input(in).data();
    extend_held(writer, at, count);
    consume_input(in, count);
    if (!writer.tracks_checksum || !track_bytes(writer.tracker, at, count))
        return;
    // the old checksum's place takes the new one, in place too when it is
    // in the buffer
    if (input_bytes(in).empty()) {
        stop_unless_image_may_end(writer);
        put_byte(writer, writer.tracker.sum);
        return;
    }
    unsigned char* checksum = writable_input(in);
    *checksum = writer.tracker.sum;
    extend_held(writer, checksum, 1);
    consume_input(in, 1);
}

void put_bytes(image_writer& writer, byte_span bytes)
{
    flush_held(writer);
    if (!put_output(*writer.out, bytes))
        stop_on_write_error();
}

void put_image_bytes(image_writer& writer, byte_span bytes)
{
    if (!writer.tracks_checksum) {
        put_bytes(writer, bytes);
        return;
    }
    while (!bytes.empty()) {
        size_t span = std::min(bytes.size(), bytes_before_checksum(writer.tracker));
        put_bytes(writer, bytes.first(span));
        bool checksum_due = track_bytes(writer.tracker, bytes.data(), span);
        bytes = bytes.subspan(span);
        if (checksum_due) {
            writer.taken_for_checksum = read_input_byte(*writer.input);  // its place in the input
            if (writer.taken_for_checksum < 0)
                stop_unless_image_may_end(writer);
            put_byte(writer, writer.tracker.sum);
        }
    }
}

uint64_t copy_image_bytes(image_writer& writer, uint64_t count)
{
    input_stream& in = *writer.input;
    if (output_discarded(*writer.out) && !writer.tracks_checksum)
        return skip_input(in, count);  // nothing to keep, nothing to track
    uint64_t copied = 0;
    while (copied < count) {
        byte_span bytes = input_bytes(in);
        size_t span = static_cast<size_t>(std::min<uint64_t>(bytes.size(), count - copied));
        if (writer.tracks_checksum)
            span = std::min(span, bytes_before_checksum(writer.tracker));
        if (span == 0)
            break;
        if (writer.in_place) {
            hold_input(writer, span);
        } else {
            consume_input(in, span);  // taken before the tracker may read past them
            put_image_bytes(writer, bytes.first(span));
        }
        copied += span;
    }
    return copied;
}

void copy_input_or_stop(image_writer& writer, uint64_t count, const char* message)
{
    input_stream& in = *writer.input;
    while (count > 0) {
        byte_span bytes = input_bytes(in);
        size_t span = static_cast<size_t>(std::min<uint64_t>(bytes.size(), count));
        if (span == 0)
            stop_run(exit_status::broken_io, "%s", message);
        put_bytes(writer, bytes.first(span));
        consume_input(in, span);
        count -= span;
    }
}

void put_image_zeros(image_writer& writer, uint64_t count)
{
    static const unsigned char zeros[4096] = {};
    while (count > 0) {
        size_t span = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
        put_image_bytes(writer, {zeros, span});
        count -= span;
    }
}

void copy_gap(image_writer& writer, uint64_t count)
{
    uint64_t copied = copy_image_bytes(writer, count);
    if (copied < count) {
        stop_unless_image_may_end(writer);
        put_image_zeros(writer, count - copied);
    }
}

void stop_unless_image_may_end(const image_writer& writer)
{
    if (writer.record_end_name)
        stop_run(exit_status::refused, "Line %ld: Record past the end of %s at %x\n", writer.record_line,
                 writer.record_end_name, writer.record_address);
    if (writer.early_end_message)
        stop_run(exit_status::broken_io, "%s", writer.early_end_message);
}

// How the kernel can move the untracked tail between two descriptors
// without it passing through our buffers.
enum class kernel_move { none, copy_range, send, splice };

static kernel_move kernel_move_between(int in_fd, int out_fd)
{
    struct stat in_status, out_status;
    if (in_fd < 0 || out_fd < 0 || fstat(in_fd, &in_status) != 0 || fstat(out_fd, &out_status) != 0)
        return kernel_move::none;
    if (S_ISFIFO(in_status.st_mode) && !S_ISREG(out_status.st_mode))
        return kernel_move::splice;  // into another pipe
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
static void move_in_kernel(int in_fd, int out_fd)
{
#ifdef __EMSCRIPTEN__
    // a page's in-memory files: no kernel to move them, the reads and writes serve
    (void)in_fd;
    (void)out_fd;
    (void)kernel_move_between;
#else
    kernel_move how = kernel_move_between(in_fd, out_fd);
    if (how == kernel_move::none)
        return;
    // as much as one call can take: the kernel moves it in its own pieces
    const size_t most = how == kernel_move::copy_range ? SSIZE_MAX >> 30 << 30 : size_t{1} << 30;
    for (;;) {
        ssize_t moved;
        switch (how) {
        case kernel_move::copy_range: moved = copy_file_range(in_fd, nullptr, out_fd, nullptr, most, 0); break;
        case kernel_move::send: moved = sendfile(out_fd, in_fd, nullptr, most); break;
        default: moved = splice(in_fd, nullptr, out_fd, nullptr, most, SPLICE_F_MOVE | SPLICE_F_MORE); break;
        }
        if (moved > 0)
            continue;
        if (moved == 0 || errno != EINTR)
            return;
    }
#endif
}

bool finish_tracked_block(image_writer& writer)
{
    while (writer.tracks_checksum && writer.tracker.counting) {
        uint64_t wanted = bytes_before_checksum(writer.tracker);
        if (copy_image_bytes(writer, wanted) < wanted) {
            stop_unless_image_may_end(writer);
            return false;  // the input ended inside the block
        }
    }
    return true;
}

void copy_rest_of_image(image_writer& writer)
{
    input_stream& in = *writer.input;
    if (!finish_tracked_block(writer))
        return;
    flush_held(writer);
    if (output_discarded(*writer.out)) {
        if (input_crc_running(in))
            skip_input(in, UINT64_MAX);  // read for the CRC a "Made for" line asks of it
        return;  // nothing is kept: the rest need not be read
    }
    // Untracked from here on: what is buffered, then the kernel's own
    // copy as far as it goes, then plain copying in whole buffers. What is
    // left when the input ends here waits for the close; a file known to
    // hold more goes to the kernel without a read first, and one whose
    // size says it is done is read once to be sure.
    auto put_buffered = [&](byte_span bytes) {
        put_bytes(writer, bytes);
        consume_input(in, bytes.size());
        return !bytes.empty();
    };
    put_buffered(buffered_input(in));
    long long left = file_input_left(in);
    if (left <= 0 && !put_buffered(input_bytes(in)))
        return;
    if (!flush_output(*writer.out))
        stop_on_write_error();
    if (!input_crc_running(in))  // bytes counted for a patch's "Made for" line pass through here
        move_in_kernel(input_descriptor(in), output_descriptor(*writer.out));
    while (put_buffered(input_bytes(in))) {
    }
}

}  // namespace mendle
