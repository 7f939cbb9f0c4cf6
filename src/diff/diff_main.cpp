/*
 * Runs mendle-diff in the program frame and returns its status as the exit code.
 */
#include "diff/diff_run.h"
#include "frame/program_frame.h"
#include "io/files.h"

int main(int argc, char** argv)
{
    mendle::hold_closed_standard_streams();
    return mendle::status_code(mendle::run_program(mendle::run_mendle_diff, argc, argv));
}
