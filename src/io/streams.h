// Buffered byte streams, read and written in order and never seeked, so
// pipes and devices work as well as files. The cursor into an input's
// buffer is this layer's own: callers see the buffered bytes as a span and
// say how many of them they took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace mendle {

inline constexpr size_t stream_buffer_size = 128 * 1024;

using byte_span = std::span<const unsigned char>;

struct free_buffer {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using stream_buffer = std::unique_ptr<unsigned char[], free_buffer>;

// Page-aligned: the kernel copies into a buffer that starts a few bytes
// past a page boundary several times slower.
stream_buffer allocate_stream_buffer(size_t size);

class input_stream {
public:
    input_stream() = default;

private:
    int fd = -1;                               // -1: the bytes come from memory
    const unsigned char* source = nullptr;     // memory not yet handed out
    size_t source_left = 0;
    size_t chunk = 0;                          // at most this many bytes a refill
    std::string put_back;                      // bytes read before, handed out again first
    size_t put_back_at = 0;
    stream_buffer buffer;
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    bool ended = false;  // end of input seen; it is never read again
    const char* read_error_message = "";
    // called before the buffered bytes are overwritten or moved
    void (*before_refill)(void* context) = nullptr;
    void* refill_context = nullptr;
    // the CRC-32 of the bytes taken since start_input_crc, for crc_left more
    uint32_t crc = 0;
    uint64_t crc_left = 0;

    friend void attach_input(input_stream&, int, const char*);
    friend void attach_input_bytes(input_stream&, const void*, size_t);
    friend void attach_input_chunks(input_stream&, const void*, size_t, size_t);
    friend bool refill_input(input_stream&);
    friend size_t read_more(input_stream&, unsigned char*, size_t);
    friend byte_span buffered_input(const input_stream&);
    friend byte_span input_bytes(input_stream&);
    friend void consume_input(input_stream&, size_t);
    friend int read_input_byte(input_stream&);
    friend byte_span fill_input(input_stream&, size_t);
    friend int input_descriptor(const input_stream&);
    friend long long file_input_left(const input_stream&);
    friend uint64_t skip_input(input_stream&, uint64_t);
    friend void put_back_input(input_stream&, std::string);
    friend unsigned char* writable_input(input_stream&);
    friend void call_before_refill(input_stream&, void (*)(void*), void*);
    friend void start_input_crc(input_stream&, uint64_t);
    friend void add_to_input_crc(input_stream&, const unsigned char*, size_t);
    friend uint32_t input_crc(const input_stream&);
    friend bool input_crc_running(const input_stream&);
    friend uint64_t input_crc_left(const input_stream&);
};

void attach_input(input_stream& in, int fd, const char* read_error_message);

// All the bytes at once, read where they lie; the stream never refills.
void attach_input_bytes(input_stream& in, const void* bytes, size_t count);

// The bytes handed out at most chunk (1 to stream_buffer_size) at a
// time, as a pipe may: for tests that an answer does not depend on where
// reads end.
void attach_input_chunks(input_stream& in, const void* bytes, size_t count, size_t chunk);

// Replaces the buffered bytes, all taken, with the next ones; false at
// the end of input. A read error is a fatal stop with the stream's own
// message.
bool refill_input(input_stream& in);

// The bytes buffered now, without reading.
inline byte_span buffered_input(const input_stream& in)
{
    return {in.next, static_cast<size_t>(in.end - in.next)};
}

// The bytes buffered, read first when there are none; empty at the end.
inline byte_span input_bytes(input_stream& in)
{
    if (in.next == in.end && !refill_input(in))
        return {};
    return buffered_input(in);
}

// From here, the CRC-32 of the next count bytes taken, however they are
// taken (consume_input, read_input_byte, skip_input, which then reads):
// a part of the image a patch names, as the image held it.
void start_input_crc(input_stream& in, uint64_t count);

// The CRC of the bytes taken since start_input_crc.
inline uint32_t input_crc(const input_stream& in)
{
    return in.crc;
}

// How many more bytes are to be counted.
inline uint64_t input_crc_left(const input_stream& in)
{
    return in.crc_left;
}

// Whether bytes taken are still counted: a copy must then not pass
// around the stream.
inline bool input_crc_running(const input_stream& in)
{
    return in.crc_left > 0;
}

void add_to_input_crc(input_stream& in, const unsigned char* bytes, size_t count);

// Takes count bytes of those buffered.
inline void consume_input(input_stream& in, size_t count)
{
    if (in.crc_left > 0)
        add_to_input_crc(in, in.next, count);
    in.next += count;
}

// The next byte, or -1 once the input has ended.
inline int read_input_byte(input_stream& in)
{
    if (in.next == in.end && !refill_input(in))
        return -1;
    if (in.crc_left > 0)
        add_to_input_crc(in, in.next, 1);
    return *in.next++;
}

// Reads until count bytes (at most stream_buffer_size) are buffered or
// the input ends; returns what is buffered. Nothing is consumed.
byte_span fill_input(input_stream& in, size_t count);

// The descriptor read from, or -1 for bytes in memory and while bytes
// put back are still to come.
inline int input_descriptor(const input_stream& in)
{
    return in.put_back_at < in.put_back.size() ? -1 : in.fd;
}

// Hands out bytes once more, before the rest of the input: for a caller
// that read ahead to tell what the input is. Everything buffered must
// have been taken, and the input not have ended.
void put_back_input(input_stream& in, std::string bytes);

// The buffered bytes, to be changed where they lie, for a stream that
// reads into a buffer of its own; null for bytes attached from memory.
inline unsigned char* writable_input(input_stream& in)
{
    return in.buffer ? in.buffer.get() + (in.next - in.buffer.get()) : nullptr;
}

// From now on, calls hook(context) before the buffer's bytes are
// overwritten by a read or moved, so that bytes taken but still wanted
// there can be written out first; a null hook ends that.
inline void call_before_refill(input_stream& in, void (*hook)(void*), void* context)
{
    in.before_refill = hook;
    in.refill_context = context;
}

// For an input read from a regular file, how many bytes of it are not
// read yet by its size; -1 for any other input, a size of 0, or when that
// cannot be told. A hint only: the file may have grown, so a 0 here is
// confirmed by a read before it is taken as the end.
long long file_input_left(const input_stream& in);

// Takes up to count bytes without looking at them: those buffered, then
// for a regular file by moving its offset, otherwise by reading. Returns
// how many there were before the input ended.
uint64_t skip_input(input_stream& in, uint64_t count);

// Appends the rest of the input to bytes, but no more than limit bytes
// in all: reading stops once bytes is longer than limit.
void read_rest_of_input(input_stream& in, std::string& bytes, size_t limit);

// Where an output stream's bytes go, in order.
class byte_sink {
public:
    // False, with errno set, when they could not all go. A sink may also
    // stop the run itself.
    virtual bool take(byte_span bytes) = 0;
    // The descriptor behind it, for the kernel's own copies; -1 for none.
    virtual int descriptor() const { return -1; }
    // True when nothing it takes is kept: what would go only to it need
    // not be read.
    virtual bool discards() const { return false; }

protected:
    ~byte_sink() = default;
};

class fd_sink final : public byte_sink {
public:
    explicit fd_sink(int fd) : fd(fd) {}
    bool take(byte_span bytes) override;
    int descriptor() const override { return fd; }

private:
    int fd;
};

// In-process runs collect the output here.
class string_sink final : public byte_sink {
public:
    std::string bytes;
    bool take(byte_span taken) override
    {
        bytes.append(reinterpret_cast<const char*>(taken.data()), taken.size());
        return true;
    }
};

// Takes everything and keeps nothing: -check writes no image.
class null_sink final : public byte_sink {
public:
    bool take(byte_span) override { return true; }
    bool discards() const override { return true; }
};

class output_stream {
public:
    output_stream() = default;

private:
    byte_sink* sink = nullptr;
    stream_buffer buffer;
    size_t used = 0;
    size_t capacity = 0;  // 0: every byte goes to the sink as it is put

    friend void attach_output(output_stream&, byte_sink&, bool);
    friend bool put_output(output_stream&, byte_span);
    friend bool put_output_byte(output_stream&, unsigned char);
    friend bool flush_output(output_stream&);
    friend int output_descriptor(const output_stream&);
    friend bool output_discarded(const output_stream&);
    friend unsigned char* output_room(output_stream&, size_t);
    friend void output_taken(output_stream&, size_t);
};

// Unbuffered when buffered is false, so that the sink sees each byte
// when it is put.
void attach_output(output_stream& out, byte_sink& sink, bool buffered = true);

// False with errno set when a write fails; what was put before stays.
bool put_output(output_stream& out, byte_span bytes);

inline bool put_output_byte(output_stream& out, unsigned char value)
{
    if (out.used == out.capacity)
        return put_output(out, {&value, 1});
    out.buffer[out.used++] = value;
    return true;
}

// Writes out what is buffered; false with errno set when that fails.
bool flush_output(output_stream& out);

// Room for count bytes (at most the buffer's size) after those buffered
// in a buffered stream, written out first when there is none, for a
// caller that formats in place; output_taken then says how many it put
// there. Null when writing out fails (errno set).
inline unsigned char* output_room(output_stream& out, size_t count)
{
    if (out.capacity - out.used < count && !flush_output(out))
        return nullptr;
    return out.buffer.get() + out.used;
}

inline void output_taken(output_stream& out, size_t count)
{
    out.used += count;
}

inline int output_descriptor(const output_stream& out)
{
    return out.sink ? out.sink->descriptor() : -1;
}

inline bool output_discarded(const output_stream& out)
{
    return out.sink && out.sink->discards();
}

// A pipe to or from the image is grown to 1 MiB where that is allowed,
// so that each side waits for the other less often; nothing changes
// where it is not.
void grow_pipe(int fd);

}  // namespace mendle
