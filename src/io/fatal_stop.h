// A fatal stop: the message goes out where the fault is found, then the
// run unwinds to its entry point, which flushes and closes the streams.
#pragma once

#include <cstddef>
#include <vector>

#include "io/exit_status.h"

namespace mendle {

struct fatal_stop {
    exit_status status;
};

// Where messages, the usage text and the header listing go; standard
// error for the program, something else for an in-process caller.
extern int message_fd;

// Several hex files: a message about a record names the hex file it
// came from. While one file is read on its own, every message is about
// it and starts with its name; in the merged patch a message that starts
// "Line N: " (or "Warning: Line N: ") means its record N, which is shown
// as its file's name and its own line there.
struct record_origin {
    size_t file;  // its place among the hex files
    const char* hex_name;
    long line;
};
struct message_origins {
    const char* hex_name = nullptr;
    const std::vector<record_origin>* merged_records = nullptr;
};
extern message_origins origins_in_messages;

// printf-style; the length comes from the formatter, so a %c of a NUL
// byte still goes out whole.
void write_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text on standard output: --help and --version answer there. False
// when it could not all be written.
bool write_answer(const char* text);

[[noreturn]] void stop_run(exit_status status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace mendle
