// The archives against the usual alternatives, on the game's own assets:
//  - unpacking miruteka-pack's streams, LZ4 and zlib decoding the same files
//    (bytes per second of unpacked output);
//  - packed sizes: miruteka-pack against zlib level 6 (counters);
//  - loading every asset through the asset file layer from image.pack and
//    dat.pack against the loose files;
//  - miruteka-pack list and verify on archives of 50,000 entries, plain and
//    hostile: the work must grow with the entries, not with their square.
#include "archive_format.h"
#include "archive_writer.h"
#include "disk_files.h"
#include "lookup.h"
#include "pack_stream.h"
#include "pack_tool.h"
#include "unpack.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One loose file, held in memory for the whole run so that the codec benchmarks never touch the
// disk while they are timed.
struct Asset {
    std::string path; // as the game names it: "image\title\han.png"
    Bytes contents;
};

const fs::path kGameDir = MIRUTEKA_GAME_DIR;

// Reads the asset folders once, on the first call, and hands back the same vector ever after. The
// order is whatever the directory walk gave, but it then stays fixed, which lets the benchmarks
// pair their i-th packed stream with assets()[i].
const std::vector<Asset>& assets() {
    static const std::vector<Asset> all = [] {
        std::vector<Asset> found;
        for (const char* folder : {"image", "dat"}) {
            // A missing folder is passed over because the directory iterator would throw on it.
            // With both folders missing the list stays empty, and haveAssets reports that.
            if (!fs::is_directory(kGameDir / folder)) continue;
            for (const auto& item : fs::recursive_directory_iterator(kGameDir / folder)) {
                if (!item.is_regular_file() || item.path().filename() == "Savedata.dat") continue;
                // generic_string puts forward slashes between the parts whatever the platform, so
                // the one replace below is enough: "image/title/han.png" becomes
                // "image\title\han.png", the form that PackedGame splits and openAssetFile is
                // given.
                std::string path = fs::relative(item.path(), kGameDir).generic_string();
                std::replace(path.begin(), path.end(), '/', '\\');
                std::ifstream in(item.path(), std::ios::binary);
                found.push_back({path, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
            }
        }
        return found;
    }();
    return all;
}

// Must be called before the timing loop, and the caller must return at once on false. The first
// call also reads all the assets, which keeps that disk work out of the timings, and stopping on
// an empty list keeps the size ratio from dividing by zero.
bool haveAssets(benchmark::State& state) {
    if (!assets().empty()) return true;
    state.SkipWithError(("no game assets under " + kGameDir.string() + " (build the game_assets target)").c_str());
    return false;
}

std::size_t totalBytes() {
    std::size_t n = 0;
    for (const Asset& a : assets()) n += a.contents.size();
    return n;
}

// ---- decoding the same data three ways -------------------------------------------------

void BM_UnpackMiruteka(benchmark::State& state) {
    if (!haveAssets(state)) return;
    std::vector<Bytes> streams;
    // Packing happens here, ahead of the timing loop, so only unpacking is measured.
    for (const Asset& a : assets()) streams.push_back(archive::packStream(a.contents.data(), a.contents.size()));
    // One buffer takes all the assets end to end and is allocated once, so no allocation is timed.
    // Assets of 100 and 50 bytes would land at offsets 0 and 100 of a 150-byte buffer.
    Bytes out(totalBytes());
    for (auto _ : state) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // The room passed is what is left of the whole buffer, not the size of this one asset.
            // A negative result means failure.
            std::int64_t n = archive::unpackStream(streams[i].data(), streams[i].size(), out.data() + at, out.size() - at);
            if (n < 0) state.SkipWithError("a stream did not unpack");
            at += assets()[i].contents.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked bytes, not packed ones, so the rates of the three decoders can be compared
    // directly: 10 iterations over 3,000,000 bytes of assets count as 30,000,000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
}
BENCHMARK(BM_UnpackMiruteka);

void BM_DecodeLz4(benchmark::State& state) {
    if (!haveAssets(state)) return;
    std::vector<Bytes> packed;
    for (const Asset& a : assets()) {
        // LZ4_compressBound gives the worst-case packed size, so data that does not compress still
        // fits. The buffer is cut to the real length afterwards, because the decoder needs the
        // exact packed size.
        Bytes p(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(a.contents.size()))));
        int n = LZ4_compress_default(reinterpret_cast<const char*>(a.contents.data()), reinterpret_cast<char*>(p.data()),
                                     static_cast<int>(a.contents.size()), static_cast<int>(p.size()));
        p.resize(static_cast<std::size_t>(n));
        packed.push_back(std::move(p));
    }
    Bytes out(totalBytes());
    for (auto _ : state) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            const int size = static_cast<int>(assets()[i].contents.size());
            // The capacity given is exactly the asset's size, so a decode cannot run into the next
            // asset's place. The result is the decoded length or a negative error, so one
            // comparison catches both a short output and a malformed block.
            if (LZ4_decompress_safe(reinterpret_cast<const char*>(packed[i].data()), reinterpret_cast<char*>(out.data() + at),
                                    static_cast<int>(packed[i].size()), size) != size)
                state.SkipWithError("LZ4 did not decode");
            at += static_cast<std::size_t>(size);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
}
BENCHMARK(BM_DecodeLz4);

// Packs each asset on its own and keeps the order of assets(), on which the callers rely when they
// index both lists together.
std::vector<Bytes> zlibPacked(int level) {
    std::vector<Bytes> packed;
    for (const Asset& a : assets()) {
        // This variable goes both ways: compress2 reads it as the room available and overwrites it
        // with the packed length, to which the buffer is then cut.
        uLongf size = compressBound(a.contents.size());
        Bytes p(size);
        compress2(p.data(), &size, a.contents.data(), a.contents.size(), level);
        p.resize(size);
        packed.push_back(std::move(p));
    }
    return packed;
}

void BM_DecodeZlib(benchmark::State& state) {
    if (!haveAssets(state)) return;
    const std::vector<Bytes> packed = zlibPacked(6);
    Bytes out(totalBytes());
    for (auto _ : state) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            // Set anew for every asset and pass, because uncompress takes it as the room available
            // and replaces it with the number of bytes written.
            uLongf size = assets()[i].contents.size();
            if (uncompress(out.data() + at, &size, packed[i].data(), packed[i].size()) != Z_OK)
                state.SkipWithError("zlib did not decode");
            at += assets()[i].contents.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
}
BENCHMARK(BM_DecodeZlib);

// ---- sizes ------------------------------------------------------------------------------

// Packs every asset as miruteka-pack does (a file stays plain unless packing
// makes it smaller); the counters set the stored sizes beside zlib level 6.
void BM_PackSizeAgainstZlib6(benchmark::State& state) {
    if (!haveAssets(state)) return;
    std::size_t stored = 0, streams = 0;
    for (auto _ : state) {
        // Every pass adds up the full totals again, so they start from zero each time. Otherwise
        // the counters would grow with the number of iterations.
        stored = streams = 0;
        for (const Asset& a : assets()) {
            Bytes p = archive::packStream(a.contents.data(), a.contents.size());
            streams += p.size();
            // A file of 1,000 bytes whose stream takes 1,040 adds 1,040 to streams but only 1,000
            // to stored, as it would be kept plain.
            stored += std::min(p.size(), a.contents.size());
        }
    }
    std::size_t zlibStored = 0, zlibStreams = 0;
    // The zlib side is packed after the timing loop, so the reported time is that of packStream
    // alone; BM_CompressZlib6 times the other. The index moves on inside the min below and must
    // advance exactly once per stream.
    for (std::size_t i = 0; const Bytes& p : zlibPacked(6)) {
        zlibStreams += p.size();
        zlibStored += std::min(p.size(), assets()[i++].contents.size());
    }
    state.counters["original_bytes"] = static_cast<double>(totalBytes());
    state.counters["miruteka_stored_bytes"] = static_cast<double>(stored);
    state.counters["zlib6_stored_bytes"] = static_cast<double>(zlibStored);
    state.counters["miruteka_stream_bytes"] = static_cast<double>(streams);
    state.counters["zlib6_stream_bytes"] = static_cast<double>(zlibStreams);
    // Compares the raw streams, before the choice to keep a file plain. Below 1 the miruteka
    // streams are the smaller: 900 against 1,000 bytes gives 0.9.
    state.counters["miruteka_over_zlib6"] = static_cast<double>(streams) / static_cast<double>(zlibStreams);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
}
BENCHMARK(BM_PackSizeAgainstZlib6)->Unit(benchmark::kMillisecond);

void BM_CompressZlib6(benchmark::State& state) {
    if (!haveAssets(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(zlibPacked(6));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
}
BENCHMARK(BM_CompressZlib6)->Unit(benchmark::kMillisecond);

// ---- loading every asset -----------------------------------------------------------------

// A game folder holding image.pack and dat.pack made from the assets.
class PackedGame {
public:
    // Builds one tree per top-level folder, writes it as an archive of that name, and leaves the
    // archives in a fresh scratch folder. mkdtemp fills in the X's in place, so the pattern has to
    // be a writable string.
    PackedGame() {
        std::string pattern = (fs::temp_directory_path() / "miruteka-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        for (const char* name : {"image", "dat"}) {
            archive::PackNode root;
            root.directory = true;
            for (const Asset& a : assets()) {
                std::string p = a.path;
                // A prefix test: rfind from position 0 can match only at the start. The backslash
                // belongs to the prefix, so "image2\a.png" would not count as "image".
                // "image\title\han.png" goes into image.pack as "title\han.png".
                if (p.rfind(std::string(name) + "\\", 0) != 0) continue;
                insert(root, p.substr(std::string(name).size() + 1), a.contents);
            }
            std::string error;
            Bytes bytes = archive::writeArchive(root, {}, error);
            const fs::path archive = folder_ / (std::string(name) + ".pack");
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the permissions are changed.
            std::ofstream(archive, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // The game uses no archive that others may write.
            fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
        }
    }
    ~PackedGame() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& folder() const { return folder_; }

private:
    // Takes one folder name off the path per call and goes down into that child, making it if
    // needed. "title\han.png" first finds or adds the folder "title", then adds the file "han.png"
    // inside it. Looking for an existing folder first keeps files of one folder under a single
    // node.
    static void insert(archive::PackNode& folder, const std::string& path, const Bytes& contents) {
        const std::size_t sep = path.find('\\');
        if (sep == std::string::npos) {
            archive::PackNode file;
            file.name = path;
            file.contents = contents;
            folder.children.push_back(std::move(file));
            return;
        }
        const std::string name = path.substr(0, sep);
        for (archive::PackNode& child : folder.children)
            if (child.directory && child.name == name) return insert(child, path.substr(sep + 1), contents);
        archive::PackNode child;
        child.name = name;
        child.directory = true;
        folder.children.push_back(std::move(child));
        // Goes on in the stored node, since the local one has been moved from.
        insert(folder.children.back(), path.substr(sep + 1), contents);
    }
    fs::path folder_;
};

// Every asset opened and read whole, as the kit loads them at start: a fresh
// file layer each time, so archives are opened (and their tables read) anew.
void loadEverything(benchmark::State& state, const fs::path& gameFolder) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        archive::AssetFileTable table(std::make_unique<archive::DiskFileSystem>(gameFolder.string()));
        table.setArchiveExtension("pack");
        for (const Asset& a : assets()) {
            int file = table.openAssetFile(a.path.c_str());
            // Handle 0 means the file did not open.
            if (!file) {
                state.SkipWithError(("cannot open " + a.path).c_str());
                return;
            }
            // Reads until a call brings no more bytes; the contents are overwritten and not used.
            // With full reads, a file of 150,000 bytes takes 65,536, 65,536 and 18,928, then one
            // call that ends the loop.
            while (table.readAssetFile(file, buffer.data(), buffer.size()) > 0) {
            }
            table.closeAssetFile(file);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes()));
    state.counters["files"] = static_cast<double>(assets().size());
}

void BM_LoadAllAssetsLoose(benchmark::State& state) {
    if (!haveAssets(state)) return;
    loadEverything(state, kGameDir);
}
BENCHMARK(BM_LoadAllAssetsLoose)->Unit(benchmark::kMillisecond);

void BM_LoadAllAssetsFromArchives(benchmark::State& state) {
    if (!haveAssets(state)) return;
    // Static because the library may call this function several times while it settles on an
    // iteration count. The archives are built once, outside the timing loop, and their folder is
    // removed at exit.
    static const PackedGame packed;
    loadEverything(state, packed.folder());
}
BENCHMARK(BM_LoadAllAssetsFromArchives)->Unit(benchmark::kMillisecond);

// ---- miruteka-pack on archives of many entries --------------------------------------------

constexpr int kManyEntries = 50000;

// An archive of 50,000 entries in a scratch folder. Flat: 50,000 files in
// one folder. Shared: 50,000 folders whose records all list the root's own
// entries, as a hostile archive may say.
class ManyEntries {
public:
    explicit ManyEntries(bool shared) {
        std::string pattern = (fs::temp_directory_path() / "miruteka-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        archive::PackNode root;
        root.directory = true;
        for (int i = 0; i < kManyEntries; ++i) {
            archive::PackNode node;
            node.name = (shared ? "d" : "f") + std::to_string(i);
            node.directory = shared;
            // Each file holds its own name, so "f12" has three bytes. Contents this small leave
            // the cost to the number of entries.
            if (!shared) node.contents = Bytes(node.name.begin(), node.name.end());
            root.children.push_back(std::move(node));
        }
        std::string error;
        Bytes bytes = archive::writeArchive(root, {}, error);
        // The archive is first written as a valid one with 50,000 empty folders, and its records
        // are changed before it goes to disk.
        if (shared) shareRootEntries(bytes);
        path_ = (folder_ / "many.pack").string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ManyEntries() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    // Every folder record made to list the root's entries.
    static void shareRootEntries(Bytes& bytes) {
        const archive::ArchiveKey key = archive::makeDefaultKey();
        // The whole file is turned into plain bytes in place so its fields can be read and
        // changed. The key must be the one the archive was written with.
        archive::descramble(bytes.data(), bytes.size(), 0, key);
        const std::uint8_t* h = bytes.data();
        const std::size_t table = archive::load32(h + archive::header_field::tableOffset);
        // The directory table's offset counts from the start of the table, not of the file: a
        // table at 1,000 with an offset of 400 puts the records at 1,400.
        const std::size_t directories = table + archive::load32(h + archive::header_field::directoryTableOffset);
        const std::size_t end = table + archive::load32(h + archive::header_field::tableSize);
        const std::uint32_t first = archive::load32(bytes.data() + directories + archive::directory_field::firstEntryOffset);
        const std::uint32_t count = archive::load32(bytes.data() + directories + archive::directory_field::entryCount);
        // Starts at the second record, as the first is the root's and supplies the values copied.
        // Only whole records before the table's end are changed. Afterwards every folder contains
        // all the folders, itself included, so a walk that followed each listing would meet 50,000
        // times 50,000 entries one level down and never finish.
        for (std::size_t at = directories + archive::kDirectoryRecordSize; at + archive::kDirectoryRecordSize <= end;
             at += archive::kDirectoryRecordSize) {
            archive::store32(bytes.data() + at + archive::directory_field::firstEntryOffset, first);
            archive::store32(bytes.data() + at + archive::directory_field::entryCount, count);
        }
        // The same call scrambles the bytes again, since applying it twice with the same key and
        // offset restores them.
        archive::descramble(bytes.data(), bytes.size(), 0, key);
    }
    fs::path folder_;
    std::string path_;
};

// Arguments: the command (0 list, 1 verify) and the archive (0 flat, 1 shared).
void BM_PackToolManyEntries(benchmark::State& state) {
    const bool verify = state.range(0) == 1, shared = state.range(1) == 1;
    // Both archives are built on the first call, whichever arguments it has, and are shared by all
    // four argument pairs.
    static const ManyEntries flat(false), hostile(true);
    // This name hides the namespace only for plain uses; before "::" the compiler looks up only
    // namespaces and types, so archive::runPackTool still resolves.
    const ManyEntries& archive = shared ? hostile : flat;
    for (auto _ : state) {
        std::ostringstream out, err;
        int status = archive::runPackTool({verify ? "verify" : "list", archive.path()}, out, err);
        // The shared archive has to be refused by list as well as by verify, so a run that
        // accepted it would be reported as an error, not as a fast time.
        if (status != (shared ? archive::kExitFault : archive::kExitOk)) state.SkipWithError("unexpected exit status");
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["entries"] = kManyEntries;
    state.SetLabel(std::string(verify ? "verify " : "list ") + (shared ? "folders sharing the root's entries" : "one folder"));
}
BENCHMARK(BM_PackToolManyEntries)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
