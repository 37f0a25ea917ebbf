// The program: the entry point hands the command line to the program's run; the parts that
// other folders build are wired in here.
#include "app/command_switches.h"
#include "app/program.h"

int main(int argc, char** argv) { return RunProgram(CommandLineOf(argc, argv), AppParts{}); }
