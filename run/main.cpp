// Program entry: hands the command line to the run, which ends the process itself.
#include "run/run.h"

int main(int argc, char** argv) { velmoRun(argc, argv); }
