#pragma once
// The command line as the program holds all text: UTF-8.

#include <string>
#include <vector>

namespace quorlin {

// The arguments after the program's name. On Windows they come from the
// wide command line, whatever the ANSI code page, and a console the program
// prints to is switched to UTF-8 until it exits.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace quorlin
