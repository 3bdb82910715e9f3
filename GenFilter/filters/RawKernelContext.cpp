#include "GenFilter/filters/RawKernelContext.h"

void InitRawKernelContext(RawKernelContext& context)
{
    FillLabFunctionTable(context.labTable);
}
