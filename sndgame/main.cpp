/*
 * Hands the command line to sndgame::run, whose result becomes the process's exit status.
 */
#include "sndgame/run.h"

int main(int argc, char** argv) { return sndgame::run(argc, argv); }
