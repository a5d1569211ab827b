// Loading every asset into the handles, once at start; they are never
// released before shutdown.
#pragma once

#include "asset_handles.h"

#include <functional>
#include <string>

// Loads every asset in the catalogue's fixed order (asset_table.h); a failed
// load leaves -1 (0 in the slots of a failed tile load) and loading goes on.
void loadAssets(Assets& assets);

// Calls visit(handle, name) for every handle of the table, named as in the
// code ("screenImages[2]"); the replay runner names its trace with it.
void visitAssetHandles(const Assets& assets, const std::function<void(int, const std::string&)>& visit);
