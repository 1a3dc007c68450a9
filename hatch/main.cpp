// Entry of velmo-hatch, the node's hatch back end.
#include "hatch/hatch_main.h"

int main(int argc, char** argv) { return hatch::runHatch(argc, argv); }
