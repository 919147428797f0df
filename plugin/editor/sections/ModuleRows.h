#pragma once

#include "ModulePairSection.h"

namespace cgeditor
{
// The six rows of paired modules, top to bottom.
enum ModuleRow { noiseTremoloRow, satFoldRow, hpSplitRow, lpCombRow, reverbFlangerRow, wowPhaserRow, moduleRowCount };

const ModulePairSection::Description& moduleRowDescription (ModuleRow row);
}   // namespace cgeditor
