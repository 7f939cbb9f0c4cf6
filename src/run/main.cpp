#include "run/run_control.h"

int main(int argc, char** argv)
{
    return mendle::run_mendle(argc, argv);
}
