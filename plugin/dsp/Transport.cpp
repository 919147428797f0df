#include "../PluginProcessor.h"

void CGAP::advanceSmoothersAndTransport (int)
{
}

void CGAP::updateLfosForBlock (int)
{
}

void CGAP::requestResync()
{
}

void CGAP::resyncLFOs()
{
}
