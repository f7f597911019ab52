/*
 * Passes the command line to the import run, returning its status.
 */
#include "sndimport/run.h"

int main(int argc, char** argv) { return sndimport::run(argc, argv); }
