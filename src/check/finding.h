// What network-check says, one thing at a time, at a place of the file.
#pragma once

#include <string>

namespace net::check {

enum class Severity { WARNING, ERROR, NOTE };

// One thing worth knowing about the file, at a place of it.  An error is a
// place where the run stops; a warning is a place where the file does not
// say what it seems to say, or the answer is not what it seems, but the run
// goes on; a note tells something about the answer that is no fault.
struct Finding {
    int line;    // as the program counts its line reads, from 1
    int column;  // byte column in that line, from 1
    Severity severity;
    std::string text;
};

}  // namespace net::check
