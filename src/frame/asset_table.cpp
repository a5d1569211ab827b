/*
 * Ties each asset path to the place in Assets where its handle is stored, in one constant table
 * that the functions below interpret. A row holds a byte offset into Assets rather than a pointer,
 * so the same table serves whichever Assets object the caller passes in. assetSlot turns a row and
 * an index into the handle's address, and assetHandle and assetHandleName follow the same indexing
 * rule for its value and its printable name. The two forEach functions expand rows into concrete
 * file paths and leave the actual loading to the callback. Nothing here keeps changing state.
 */
#include "asset_table.h"

#include "asset_handles.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// A handle of Assets by its name and place.
#define HANDLE(field) #field, offsetof(Assets, field)

// One file for one handle.
constexpr AssetEntry one(AssetKind kind, const char* path, const char* handle, std::size_t offset) {
    // Leaves count and firstIndex at their defaults; the functions below take a negative
    // firstIndex to mean a single handle and then ignore the index.
    return {kind, path, handle, offset};
}

// `count` handles of an array from `firstIndex` on: numbered files, or copies.
constexpr AssetEntry many(AssetKind kind, const char* path, const char* handle, std::size_t offset, int count,
                          int firstIndex) {
    // The path is either a printf pattern with one integer conversion or, for ModelCopy, the name
    // of the handle to copy.
    return {kind, path, handle, offset, count, firstIndex};
}

// One picture cut into count tiles of width x height, columns x rows, row by row.
constexpr AssetEntry tiles(const char* path, const char* handle, std::size_t offset, int count, int columns, int rows,
                           int width, int height) {
    // The path has no '%', so forEachFileOf visits the picture once, however many handles its
    // tiles fill.
    return {AssetKind::ImageTiles, path, handle, offset, count, 0, 1, columns, rows, width, height};
}

constexpr AssetEntry kCatalogue[] = {
    one(AssetKind::Image, "image\\title\\han.png", HANDLE(hanImage)),
    many(AssetKind::Image, "image\\title\\screen_%02d.jpg", HANDLE(screenImages), kGameCount, 0),
    many(AssetKind::Image, "image\\title\\setumei_%02d.png", HANDLE(setumeiImages), kGameCount, 0),
    one(AssetKind::Image, "image\\sinkei\\back_01.jpg", HANDLE(sinkeiBackImage)),
    one(AssetKind::Image, "image\\wakaremiti\\back.jpg", HANDLE(wakaremitiBackImage)),
    one(AssetKind::Image, "image\\densya\\keiziban.jpg", HANDLE(keizibanImage)),
    one(AssetKind::Image, "image\\title\\cr.png", HANDLE(crImage)),
    one(AssetKind::Image, "dat\\p_sukoa3.png", HANDLE(pSukoa3Image)),
    tiles("image\\wakaremiti\\block.png", HANDLE(blockImages), 8, 4, 2, 50, 50),
    tiles("image\\wakaremiti\\dokan.png", HANDLE(dokanImages), 4, 4, 1, 100, 100),
    tiles("image\\densya\\aku.png", HANDLE(akuImages), 3, 3, 1, 20, 50),
    one(AssetKind::Music, "image\\sounds\\Sound_01.mid", HANDLE(sound01Music)), // title
    one(AssetKind::Music, "image\\sounds\\Sound_02.mid", HANDLE(sound02Music)), // concentration
    one(AssetKind::Music, "image\\sounds\\Sound_03.mid", HANDLE(sound03Music)), // forked road
    one(AssetKind::Music, "image\\sounds\\Sound_04.mid", HANDLE(sound04Music)), // maze
    one(AssetKind::Music, "image\\sounds\\Sound_05.mid", HANDLE(sound05Music)), // train
    one(AssetKind::Music, "image\\sounds\\Sound_06.mid", HANDLE(sound06Music)), // medal pusher
    one(AssetKind::Sound, "image\\sounds\\Kouka_01.wav", HANDLE(kouka01Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_02.wav", HANDLE(kouka02Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_03.wav", HANDLE(kouka03Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_04.wav", HANDLE(kouka04Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_05.wav", HANDLE(kouka05Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_06.wav", HANDLE(kouka06Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_07.wav", HANDLE(kouka07Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_08.wav", HANDLE(kouka08Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_09.wav", HANDLE(kouka09Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_10.wav", HANDLE(kouka10Sound)),
    one(AssetKind::Sound, "image\\sounds\\Kouka_11.wav", HANDLE(kouka11Sound)), // played by no scene
    one(AssetKind::Model, "image\\meiro\\kabe.mqo", HANDLE(kabeModel)),
    one(AssetKind::Model, "image\\meiro\\ten.mqo", HANDLE(tenModel)),
    one(AssetKind::Model, "dat\\senro.mqo", HANDLE(senroModel)),
    one(AssetKind::Model, "dat\\kiri.mqo", HANDLE(kiriModel)),
    one(AssetKind::Model, "dat\\eki.mqo", HANDLE(ekiModel)),
    one(AssetKind::Model, "dat\\p_dai.mqo", HANDLE(pDaiModel)),
    one(AssetKind::Model, "dat\\p_push.mqo", HANDLE(pPushModel)),
    one(AssetKind::Model, "dat\\p_med.mqo", HANDLE(pMedModel)), // template of the medal copies, never drawn
    one(AssetKind::Model, "dat\\p_med2.mqo", HANDLE(pMed2Model)),
    one(AssetKind::Model, "dat\\p_ranp.mqo", HANDLE(pRanpModel)),
    one(AssetKind::Model, "dat\\p_ret.mqo", HANDLE(pRetModel)), // template of the reel copies, never drawn
    one(AssetKind::Model, "dat\\p_hr.mqo", HANDLE(pHrModel)),
    many(AssetKind::ModelCopy, "pRetModel", HANDLE(reelCopies), 3, 0),
    many(AssetKind::ModelCopy, "pMedModel", HANDLE(medalCopies), 2000, 0),
    // Four suits of 13 faces, then 8 backs.
    many(AssetKind::Image, "image\\c%02d.png", HANDLE(cardImages), 13, 0),
    many(AssetKind::Image, "image\\d%02d.png", HANDLE(cardImages), 13, 13),
    many(AssetKind::Image, "image\\h%02d.png", HANDLE(cardImages), 13, 26),
    many(AssetKind::Image, "image\\s%02d.png", HANDLE(cardImages), 13, 39),
    many(AssetKind::Image, "image\\ura%d.png", HANDLE(cardImages), 8, 52),
};

#undef HANDLE

// A '%' in the path is the only mark of a pattern, so a plain file name must not contain one.
bool numbered(const AssetEntry& entry) { return std::strchr(entry.path, '%') != nullptr; }

} // namespace

// The table has static storage, so the span and references to its rows stay valid while the
// program runs.
std::span<const AssetEntry> assetTable() { return kCatalogue; }

// For an array row, index counts from the row's own start and must lie in 0..count-1: index 2 of
// the row starting at 13 gives cardImages[15].
int* assetSlot(Assets& assets, const AssetEntry& entry, int index) {
    // The offset is in bytes, hence the step through char*; the field there must be an int or an
    // array of int.
    int* first = reinterpret_cast<int*>(reinterpret_cast<char*>(&assets) + entry.offset);
    return first + (entry.firstIndex < 0 ? 0 : entry.firstIndex + index);
}

// The const_cast only lets assetSlot be reused; the handle is read, never written.
int assetHandle(const Assets& assets, const AssetEntry& entry, int index) {
    return *assetSlot(const_cast<Assets&>(assets), entry, index);
}

// Uses the index rule of assetSlot, giving for example "cardImages[15]", or the bare field name
// for a single handle.
std::string assetHandleName(const AssetEntry& entry, int index) {
    if (entry.firstIndex < 0) return entry.handle;
    return std::string(entry.handle) + "[" + std::to_string(entry.firstIndex + index) + "]";
}

void forEachFileOf(const AssetEntry& entry, const std::function<void(const char* path)>& visit) {
    // The path of a copy row names a handle, not a file on disk.
    if (entry.kind == AssetKind::ModelCopy) return;
    if (!numbered(entry)) {
        visit(entry.path);
        return;
    }
    for (int k = 0; k < entry.count; ++k) {
        char path[128];
        // File numbers run from firstNumber while slots run from firstIndex, so each suit restarts
        // its numbering yet fills its own stretch of cardImages.
        std::snprintf(path, sizeof path, entry.path, entry.firstNumber + k);
        // The buffer lasts for this call only; a visitor that keeps the path must copy it.
        visit(path);
    }
}

void forEachAssetFile(const std::function<void(const std::string& path, const AssetEntry& entry)>& visit) {
    for (const AssetEntry& entry : kCatalogue) forEachFileOf(entry, [&](const char* path) { visit(path, entry); });
}
