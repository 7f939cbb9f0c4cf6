/*
 * Starts mendle, dealing with closed standard streams before any file opens.
 */
#include "io/files.h"
#include "run/run_control.h"

int main(int argc, char** argv)
{
    mendle::hold_closed_standard_streams();
    return mendle::run_mendle(argc, argv);
}
