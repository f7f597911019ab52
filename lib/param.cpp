/*
 * Matches a command line against the caller's table of param_desc and leaves the results in that
 * table. An entry's kind doubles as parse state: a match ends with it param_consumed, so matching
 * it again is a duplicate. Values are pointers into argv, not copies, and the helpers after the
 * parse read them to decide on usage text and messages.
 */
#include "lib/param.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "lib/text.h"

namespace {

bool is_positional(const param_desc& desc) { return desc.letter == 0 && desc.name == nullptr; }

// id must begin with its dash, as param_parse makes sure, since id + 1 skips one character. Case
// is ignored: -I and -i both match letter 'i'.
bool param_match(const char* id, const param_desc* pa)
{
    assert(id != NULL);
    assert(pa != NULL);
    if (pa->letter != 0 && std::strlen(id) == 2 &&
        std::tolower(static_cast<unsigned char>(id[1])) ==
            std::tolower(static_cast<unsigned char>(pa->letter)))
        return true;
    return pa->name != nullptr && strcasecmp(pa->name, id + 1) == 0;
}

void param_store(param_desc* pa_cur, const char* data)
{
    assert(pa_cur != 0);
    pa_cur->data = data;
    pa_cur->kind = param_consumed;
}

}  // namespace

int param_parse(int argc, const char* const* argv, int pa_len, param_desc* pa)
{
    assert(argv);
    assert(pa);
    assert(pa_len > 0);
    assert(argc > 0);

    // An entry consumed before the call keeps its data and set; giving it again is then a
    // duplicate.
    for (int i = 0; i < pa_len; i++) {
        if (pa[i].kind != param_consumed) {
            pa[i].data = nullptr;
            pa[i].set = param_unset;
        }
    }

    param_desc* pa_cur = nullptr;
    bool wants_data = false;
    for (int a = 1; a < argc; a++) {
        const char* arg = argv[a];
        // The argument after an option is its value whatever it looks like: in "-i -o", with -i
        // taking data, "-o" becomes that data.
        if (wants_data) {
            param_store(pa_cur, arg);
            pa_cur = nullptr;
            wants_data = false;
            continue;
        }

        for (int i = 0; i < pa_len && pa_cur == nullptr; i++) {
            bool found = arg[0] == '-' ? param_match(arg, &pa[i]) : is_positional(pa[i]);
            if (found)
                pa_cur = &pa[i];
        }
        if (pa_cur == nullptr) {
            std::printf("%s(): invalid option \"%s\".\n", "param_parse", terminal_safe(arg).c_str());
            return -1;
        }

        switch (pa_cur->kind) {
        case param_switch:
            pa_cur->set = param_given;
            pa_cur->kind = param_consumed;
            pa_cur = nullptr;
            break;
        case param_takes_data:
            wants_data = true;
            break;
        default:
            std::printf("%s(): duplicate option \"%s\".\n", "param_parse", terminal_safe(arg).c_str());
            return -1;
        }

        // A bare argument is its own value, so it is stored now instead of waiting for the next
        // one.
        if (wants_data && is_positional(*pa_cur)) {
            param_store(pa_cur, arg);
            pa_cur = nullptr;
            wants_data = false;
        }
    }

    // Still waiting here means the last argument was the option itself, hence argv[argc - 1].
    if (wants_data) {
        std::printf("%s(): dangling option \"%s\" with no data.\n", "param_parse",
                    terminal_safe(argv[argc - 1]).c_str());
        return -1;
    }
    return 0;
}

void param_report_missing(const param_desc& input, const param_desc& output)
{
    if (input.data == nullptr)
        std::printf("%s(): input file not defined\n\n", "param_check");
    if (output.data == nullptr)
        std::printf("%s(): output file not defined\n\n", "param_check");
}

// Asking for help prints the usage even when both files are given, and skips the missing-file
// lines.
bool param_usage_wanted(const param_desc& help, const param_desc& input, const param_desc& output,
                        void (*print_usage)())
{
    bool asked = help.set == param_given;
    if (!asked && input.data != nullptr && output.data != nullptr)
        return false;
    if (!asked)
        param_report_missing(input, output);
    print_usage();
    return true;
}

const char* param_as_typed(const char* value) { return *value == '\0' ? "\"\"" : value; }

std::string param_shown(const char* value) { return terminal_safe(param_as_typed(value)); }

void param_report_stray(const param_desc& positional)
{
    if (positional.data != nullptr)
        std::printf("what do you want me to do with this: \"%s\"?\n", terminal_safe(positional.data).c_str());
}
