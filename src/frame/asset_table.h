// The asset catalogue as one table: every file the game loads, in the order
// it is loaded, with the kind of load and the handles it fills. loadAssets
// walks it; the trace names handles from it; the scene tests and the asset
// generator's check list its files from it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

struct Assets;

enum class AssetKind {
    Image,      // one picture: a handle or -1
    ImageTiles, // one picture cut into `count` tiles, row by row: `count` handles (kept as they were on failure)
    Music,      // standard MIDI
    Sound,      // WAV with 3 playback buffers
    Model,      // Metasequoia MQO
    ModelCopy,  // `count` duplicates of the model named in `path`
};

struct AssetEntry {
    AssetKind kind;
    // The file, with '\' between folders. "%02d" or "%d" in it makes `count`
    // numbered files from `firstNumber` on. For a ModelCopy: the handle name
    // of the model it copies.
    const char* path;
    const char* handle;      // the handle's name in Assets
    std::size_t offset;      // where that handle lies in Assets
    int count = 1;           // handles this entry fills
    int firstIndex = -1;     // -1: a single handle; else the first index in the handle's array
    int firstNumber = 1;     // number of the first of numbered files
    int columns = 0, rows = 0, tileWidth = 0, tileHeight = 0; // ImageTiles only
};

// The catalogue in loading order.
std::span<const AssetEntry> assetTable();

// The slot of handle `index` (0..count-1) of an entry in the table.
int* assetSlot(Assets& assets, const AssetEntry& entry, int index);
int assetHandle(const Assets& assets, const AssetEntry& entry, int index);

// The name of handle `index` of an entry as the code writes it: "hanImage", "screenImages[2]".
std::string assetHandleName(const AssetEntry& entry, int index);

// The files of one entry in order (none for a ModelCopy), with '\' between folders.
void forEachFileOf(const AssetEntry& entry, const std::function<void(const char* path)>& visit);

// Every file of the catalogue in loading order.
void forEachAssetFile(const std::function<void(const std::string& path, const AssetEntry& entry)>& visit);
