// Command-line option parser.
#pragma once

#include <string>

// One row of a tool's option table.  A row with neither letter nor long
// name is the positional row: it takes an argument that does not begin
// with "-".
struct param_desc {
    char letter;       // short name, matched as "-x" in any case; 0 for none
    const char* name;  // long name, matched as "-name" in any case; nullptr for none
    const char* data;  // the argument taken as data, pointing into argv; nullptr until then
    int set;           // param_unset, or param_given for a switch that was given
    int kind;          // param_takes_data, param_switch, or param_consumed once seen
};

inline constexpr int param_unset = -1;
inline constexpr int param_given = 1;

inline constexpr int param_takes_data = 0;
inline constexpr int param_switch = 1;
inline constexpr int param_consumed = 2;

// Walks argv[1..argc-1] once and records each option in the table.
// Prints its complaint ("invalid option", "duplicate option", "dangling
// option", the argument terminal_safe) to standard output and returns -1
// at the first one; returns 0 when every argument was taken.  Rows
// already consumed by an earlier parse are not reset, so each table is
// parsed once.
// Asserts: argv, pa, pa_len > 0, argc > 0.
int param_parse(int argc, const char* const* argv, int pa_len, param_desc* pa);

// What the tools' checks say of a parsed table.
// "param_check(): input file not defined" (and the same for output), each
// with a blank line after it, for the file rows that hold no data.
void param_report_missing(const param_desc& input, const param_desc& output);
// True when the run is to end with the usage text: help was asked for, or
// input or output holds no data (each then reported as missing first,
// unless help was asked for).  Prints the usage with print_usage.
bool param_usage_wanted(const param_desc& help, const param_desc& input, const param_desc& output,
                        void (*print_usage)());
// A value from the command line as given, or "" where it is empty; raw,
// for a message param_shown.
const char* param_as_typed(const char* value);
// A value from the command line as a message shows it: param_as_typed,
// terminal_safe.
std::string param_shown(const char* value);
// "what do you want me to do with this: "<argument>"?" (terminal_safe)
// when the positional row holds an argument.
void param_report_stray(const param_desc& positional);
