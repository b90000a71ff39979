/*
 * Platform first, then every module's start, then the program, which never returns.
 */
#include "app/program_entry.h"
#include "app/system_start.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    PlatformAttach(argc, argv);
    SystemStart();
    ProgramEntry();
}
