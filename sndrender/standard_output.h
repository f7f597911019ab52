// A WAV on standard output, for the tools that render: "-o -" (or "-o
// -.wav") writes it there and everything the tool says to standard error.
#pragma once

namespace sndrender {

// Whether name stands for standard output: "-", or "-" with an ending
// ("-.wav", "-.ogg").
bool dash_output(const char* name);

// For a name that dash_output takes: prints "param_check(): only a WAV goes
// to standard output" and throws run_error unless it is "-" or "-.wav" (in
// any case).
void dash_output_check(const char* name);

// Whether the arguments name standard output as the output ("-o -",
// "-output -.wav", the option in any case), seen before they are parsed,
// so that even a refusal of the command line goes to standard error.
bool dash_output_given(int argc, const char* const* argv);

// Takes standard output for the WAV and sends whatever the tool prints
// from then on to standard error; returns the WAV's descriptor.  Standard
// output on a terminal prints "main(): standard output is a terminal: name
// a file or pipe to a player" and throws run_error.
int stdout_take();

}  // namespace sndrender
