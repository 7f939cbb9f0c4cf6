// The page's one module: the three programs in one, chosen by the name
// it is run under (argv[0]), each run a fresh instance over in-memory
// files.
#include <string_view>

#include "diff/diff_run.h"
#include "frame/program_frame.h"
#include "io/files.h"
#include "pok/pok_run.h"
#include "run/run_control.h"

int main(int argc, char** argv)
{
    mendle::hold_closed_standard_streams();
    std::string_view name = argc > 0 ? argv[0] : "";
    auto program = mendle::run_mendle;
    if (name.ends_with("mendle-diff"))
        program = mendle::run_mendle_diff;
    else if (name.ends_with("mendle-pok"))
        program = mendle::run_mendle_pok;
    return mendle::status_code(mendle::run_program(program, argc, argv));
}
