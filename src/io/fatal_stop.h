// A fatal stop: the message goes out where the fault is found, then the
// run unwinds to its entry point, which flushes and closes the streams.
#pragma once

#include "io/exit_status.h"

namespace mendle {

struct fatal_stop {
    exit_status status;
};

// Where messages, the usage text and the header listing go; standard
// error for the program, something else for an in-process caller.
extern int message_fd;

// printf-style; the length comes from the formatter, so a %c of a NUL
// byte still goes out whole.
void write_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text on standard output: --help and --version answer there. False
// when it could not all be written.
bool write_answer(const char* text);

[[noreturn]] void stop_run(exit_status status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace mendle
