// The program: the entry point hands the command line and the program's own parts to the
// program's run, and ends the process with its code (EndProcess).
#include "app/command_switches.h"
#include "app/end_deadline.h"
#include "app/program.h"
#include "app/program_parts.h"

int main(int argc, char** argv) { EndProcess(RunProgram(CommandLineOf(argc, argv), ProgramParts())); }
