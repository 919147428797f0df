#include "AbandonedWorkers.h"

AbandonedWorkers& abandonedWorkers()
{
    static AbandonedWorkers workers;
    return workers;
}
