#pragma once

#include "GenFilter/ProgramEntry.h"

// The main window factory and the built-in checks of the program target.
ProgramHooks strovanProgramHooks();
