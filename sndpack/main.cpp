/*
 * Hands the command line to sndpack::run and returns its result as the exit status.
 */
#include "sndpack/run.h"

int main(int argc, char** argv) { return sndpack::run(argc, argv); }
