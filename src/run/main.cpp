#include <cerrno>
#include <fcntl.h>

#include "run/run_control.h"

// A standard stream closed by the caller must not be taken over by a file
// opened later: the image would be read from, or messages written into,
// the wrong file. Each closed one is filled so that it fails the way a
// closed stream does: standard input cannot be read, standard output
// cannot be written; messages to a closed standard error are dropped.
static void hold_closed_standard_streams()
{
    const int modes[3] = {O_WRONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", modes[fd]);  // takes the lowest free descriptor: fd
}

int main(int argc, char** argv)
{
    hold_closed_standard_streams();
    return mendle::run_mendle(argc, argv);
}
