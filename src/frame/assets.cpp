/*
 * Walks the asset table and fills the handles in Assets, choosing the kit's loader by each entry's
 * kind. A model copy takes its source's handle from the same Assets, so the source's entry must
 * stand earlier in the table. visitAssetHandles walks the table again to pair handles with names.
 */
#include "assets.h"

#include "asset_table.h"
#include "kit.h"

#include <cstring>

namespace {

// The handle of the model a copy entry names.
int modelNamed(const Assets& assets, const char* handle) {
    // Copy entries are passed over, so a copy cannot be the source of another copy.
    for (const AssetEntry& entry : assetTable())
        if (entry.kind == AssetKind::Model && std::strcmp(entry.handle, handle) == 0)
            return assetHandle(assets, entry, 0);
    return -1;
}

} // namespace

void loadAssets(Assets& assets) {
    for (const AssetEntry& entry : assetTable()) {
        if (entry.kind == AssetKind::ModelCopy) {
            const int model = modelNamed(assets, entry.path);
            for (int i = 0; i < entry.count; ++i) *assetSlot(assets, entry, i) = kit::duplicateModel(model);
            continue;
        }
        if (entry.kind == AssetKind::ImageTiles) {
            // Only the first slot is passed, so the entry's slots must lie side by side.
            kit::loadImageTiles(entry.path, entry.count, entry.columns, entry.rows, entry.tileWidth, entry.tileHeight,
                                assetSlot(assets, entry, 0));
            continue;
        }
        // Counts the entry's files; a failed load still uses up its slot, so later files keep
        // theirs.
        int index = 0;
        forEachFileOf(entry, [&](const char* path) {
            int handle = -1;
            switch (entry.kind) {
            case AssetKind::Image: handle = kit::loadImage(path); break;
            case AssetKind::Music: handle = kit::loadMusic(path); break;
            case AssetKind::Sound: handle = kit::loadSound(path, 3); break;
            case AssetKind::Model: handle = kit::loadModel(path); break;
            default: break;
            }
            *assetSlot(assets, entry, index++) = handle;
        });
    }
}

void visitAssetHandles(const Assets& assets, const std::function<void(int, const std::string&)>& visit) {
    for (const AssetEntry& entry : assetTable())
        for (int i = 0; i < entry.count; ++i) visit(assetHandle(assets, entry, i), assetHandleName(entry, i));
}
