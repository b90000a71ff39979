#include "app/program_entry.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    PlatformAttach(argc, argv);
    ProgramEntry();
}
