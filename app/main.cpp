// The program: the entry point hands the command line and the program's own parts to the
// program's run.
#include "app/command_switches.h"
#include "app/program.h"
#include "app/program_parts.h"

int main(int argc, char** argv) { return RunProgram(CommandLineOf(argc, argv), ProgramParts()); }
