/*
 * Hands the command line to run and exits with the status it returns.
 */
#include "sndstudio/run.h"

int main(int argc, char** argv) { return sndstudio::run(argc, argv); }
