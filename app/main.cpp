// The program: the entry point hands the command line and the program's own parts to the
// program's run, and ends the process with its code (EndProcess). The bound on the end lives
// as long as the process, and is armed before the last step at the latest.
#include "app/command_switches.h"
#include "app/end_deadline.h"
#include "app/program.h"
#include "app/program_parts.h"

int main(int argc, char** argv)
{
    const CEndDeadline endDeadline(kEndBound);
    const int code = RunProgram(CommandLineOf(argc, argv), ProgramParts(endDeadline));
    endDeadline.Arm();
    EndProcess(code);
}
