/*
 * Hands the command line to sndunpack::run and exits with its status.
 */
#include "sndunpack/run.h"

int main(int argc, char** argv) { return sndunpack::run(argc, argv); }
