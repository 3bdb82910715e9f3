#include "StrovanHooks.h"

#include "UILib/FilterWindow.h"

#include <gtest/gtest.h>

ProgramHooks strovanProgramHooks()
{
    ProgramHooks hooks;
    hooks.mainWindowFactory = &createFilterWindow;
    hooks.unitCheckRunner = [](int* argc, char** argv) {
        testing::InitGoogleTest(argc, argv);
        return RUN_ALL_TESTS();
    };
    return hooks;
}
