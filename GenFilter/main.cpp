#include "GenFilter/ProgramEntry.h"
#include "StrovanHooks.h"

// The program entry; everything it does lives in the libraries so that it can be tested.
int main(int argc, char** argv)
{
    return runStrovan(argc, argv, strovanProgramHooks());
}
