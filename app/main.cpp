// The program: the entry point forks the copy remover, hands the command line and the
// program's own parts to the program's run, and ends the process with its code (EndProcess).
// The bound on the end lives as long as the process, and is armed before the last step at
// the latest.
#include "app/command_switches.h"
#include "app/copy_remover.h"
#include "app/end_deadline.h"
#include "app/program.h"
#include "app/program_parts.h"
#include "backup/decrypt/decrypt_drive.h"

int main(int argc, char** argv)
{
    // First, while the process has no thread, display, socket, log or copy for the child to
    // hold. It deletes the decrypted copies once this process has ended, however it ends.
    const CCopyRemover copyRemover([] { DeleteDecryptWorkFolders(SystemDecryptDrives()); });
    const CEndDeadline endDeadline(kEndBound);
    const int code = RunProgram(CommandLineOf(argc, argv), ProgramParts(endDeadline));
    endDeadline.Arm();
    EndProcess(code);
}
