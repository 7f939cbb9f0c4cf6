// Buffered byte streams over file descriptors, read and written in
// order and never seeked, so pipes and devices work as well as files.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace mendle {

inline constexpr size_t stream_buffer_size = 256 * 1024;

struct input_stream {
    int fd = -1;  // -1: the bytes between next and end are all there is
    std::unique_ptr<unsigned char[]> buffer;
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    bool ended = false;  // end of input seen; it is never read again
    const char* read_error_message = "";
};

struct output_stream {
    int fd = -1;
    std::string* capture = nullptr;  // in-process runs collect bytes here
    // or the bytes go to this, in order, which stops the run itself if
    // it must
    void (*sink)(void* context, const unsigned char* bytes, size_t count) = nullptr;
    void* sink_context = nullptr;
    std::unique_ptr<unsigned char[]> buffer;
    size_t used = 0;
};

void attach_input(input_stream& in, int fd, const char* read_error_message);

// A pipe to or from the image is grown to 1 MiB where that is allowed,
// so that each side waits for the other less often; nothing changes
// where it is not.
void grow_pipe(int fd);
void attach_input_bytes(input_stream& in, const void* bytes, size_t count);
void attach_output(output_stream& out, int fd);
void attach_output_string(output_stream& out, std::string& capture);
void attach_output_sink(output_stream& out, void (*sink)(void*, const unsigned char*, size_t), void* context);

// Makes bytes available; false at the end of input. A read error is a
// fatal stop with the stream's own message.
bool refill_input(input_stream& in);

inline size_t input_available(input_stream& in)
{
    if (in.next == in.end && !refill_input(in))
        return 0;
    return static_cast<size_t>(in.end - in.next);
}

// The next byte, or -1 once the input has ended.
inline int read_input_byte(input_stream& in)
{
    if (in.next == in.end && !refill_input(in))
        return -1;
    return *in.next++;
}

// Reads until count bytes (at most stream_buffer_size) are buffered or
// the input ends; returns how many are buffered. Nothing is consumed.
size_t fill_input(input_stream& in, size_t count);

// Appends the rest of the input to bytes, but no more than limit bytes
// in all: reading stops once bytes is longer than limit.
void read_rest_of_input(input_stream& in, std::string& bytes, size_t limit);

// Writes out what is buffered; false with errno set when that fails.
bool flush_output(output_stream& out);

// Writes the bytes unbuffered, after what is buffered.
bool write_output_direct(output_stream& out, const unsigned char* bytes, size_t count);

}  // namespace mendle
