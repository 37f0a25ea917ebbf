/*
 * Joins the arguments after the program's name into the one wide line that HasSwitch searches.
 */
#include "app/command_switches.h"

#include "platform/text/utf.h"

std::wstring CommandLineOf(int argc, char** argv)
{
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        // Spaces go only between arguments, so a lone program name gives an empty line.
        if (i > 1) line += L' ';
        line += Utf8ToWide(argv[i]);
    }
    return line;
}
