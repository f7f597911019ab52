/*
 * Hands the command line to sndrender::run and returns its result as the exit status.
 */
#include "sndrender/run.h"

int main(int argc, char** argv) { return sndrender::run(argc, argv); }
