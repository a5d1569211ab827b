// The kit front: one handle space for every kind of resource, the random
// generator, the call trace, and the hand-over of each operation to the
// installed backend.
#include "kit.h"

#include "backend.h"
#include "clock31.h"
#include "kit_control.h"
#include "lookup.h"
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kit {
namespace {

// Kept with each handle so that one given to the wrong operation, such as a music handle to
// drawImage, is refused by idOf.
enum class Kind { Image, Music, Sound, Model };

// The kind is part of the identity: a backend may number its kinds separately, so that a model and
// an image both have id 0.
struct Slot {
    Kind kind;
    int id; // the backend's own id
};

// Handle 0 is never handed out: a table slot that was never filled (0) or a
// tile load that failed (its slots keep 0) must not draw some other picture.
struct KitState {
    Backend* backend = nullptr;
    // Entry 0 is the placeholder for handle 0; its id of -1 makes idOf refuse it. This list and
    // names must grow and shrink together, as a handle indexes both.
    std::vector<Slot> slots{{Kind::Image, -1}};   // handle -> resource
    std::vector<std::string> names{std::string()}; // handle -> catalogue name ("" when unnamed)
    std::mt19937 random;
    bool seeded = false;
    // Empty while nobody listens; tracing() tests just that.
    std::function<void(std::string_view)> trace;
    StartOptions options; // the game's own choices
    EntryOptions entry;   // the program entry's, handed in with the backend
};

KitState state;

// ---- trace ----------------------------------------------------------------

std::string handleText(int handle) {
    // Handles without a name, and those out of range, are written as numbers: a failed load's
    // handle appears as "-1".
    if (handle >= 0 && handle < static_cast<int>(state.names.size()) && !state.names[handle].empty())
        return state.names[handle];
    return std::to_string(handle);
}

std::string colorText(int color) {
    char buffer[16];
    // The mask keeps the text at six digits whatever the upper bits hold: 0xFF8000 gives
    // "#ff8000", and -1 gives "#ffffff".
    std::snprintf(buffer, sizeof buffer, "#%06x", color & 0xFFFFFF);
    return buffer;
}

std::string numberText(float value) {
    char buffer[32];
    // %g writes up to six significant digits and no trailing zeros: 1.0f becomes "1" and 0.5f
    // becomes "0.5".
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

std::string quoted(const char* text) {
    std::string out = "\"";
    // Null is written like an empty text. A newline becomes the two characters \n, so that one
    // call stays on one trace line.
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"') out += '\\';
        if (*p == '\n') { out += "\\n"; continue; }
        out += *p;
    }
    return out + "\"";
}

// Callers ask this before they build a line, so that without a sink no strings are put together.
bool tracing() { return static_cast<bool>(state.trace); }

void traceLine(const std::string& line) {
    if (state.trace) state.trace(line);
}

// The fold appends a space and then the part, from left to right: "startKit", "=", "0" become
// "startKit = 0".
template <class... Parts> std::string joined(const char* op, const Parts&... parts) {
    std::string line = op;
    ((line += ' ', line += parts), ...);
    return line;
}

// ---- handles --------------------------------------------------------------

int addHandle(Kind kind, int id) {
    // A backend failure takes no slot and comes out as handle -1, which idOf refuses later.
    if (id < 0) return -1;
    state.slots.push_back({kind, id});
    state.names.emplace_back();
    // The index of the slot just added; with the placeholder at 0, the first resource gets handle
    // 1.
    return static_cast<int>(state.slots.size()) - 1;
}

// The backend id behind a handle of the given kind, or -1.
int idOf(int handle, Kind kind) {
    if (handle < 0 || handle >= static_cast<int>(state.slots.size())) return -1;
    const Slot& slot = state.slots[handle];
    // A handle of another kind answers like one that does not exist, so callers have a single
    // test, id >= 0.
    return slot.kind == kind ? slot.id : -1;
}

} // namespace

// ---- control ----------------------------------------------------------------

void installBackend(Backend* backend, EntryOptions options) {
    // Just the pointer is stored; the kit never deletes the backend. Removing it with null also
    // resets the entry options, so no asset table of the old entry is used afterwards.
    state.backend = backend;
    state.entry = backend ? std::move(options) : EntryOptions{};
}

Backend* installedBackend() { return state.backend; }

void seedRandom(std::uint32_t seed) {
    // The flag keeps startKit from seeding over this with the clock, so a seed given before the
    // start holds. resetKit clears it.
    state.random.seed(seed);
    state.seeded = true;
}

void setTraceSink(std::function<void(std::string_view)> sink) { state.trace = std::move(sink); }
void traceNote(std::string_view line) {
    if (state.trace) state.trace(line);
}

// Handle 0 cannot be named, and handles out of range are ignored. The name only changes how the
// trace writes the handle.
void nameHandle(int handle, std::string name) {
    if (handle > 0 && handle < static_cast<int>(state.names.size())) state.names[handle] = std::move(name);
}

int saveScreenshot(const char* pngPath) { return state.backend ? state.backend->saveScreenshot(pngPath) : -1; }

// Puts handles, names, the generator, the trace sink and the game's own choices back to their
// defaults, but keeps the installed backend and its entry options. Both are taken out before the
// state is replaced, and the backend is not shut down here.
void resetKit() {
    forgetReportedProblems();
    Backend* backend = state.backend;
    EntryOptions entry = std::move(state.entry);
    state = KitState{};
    state.backend = backend;
    state.entry = std::move(entry);
}

// ---- window and frame -------------------------------------------------------

void chooseWindowMode(int windowed) {
    // Only remembered: the window choices reach the backend with the next startKit.
    state.options.windowed = windowed != 0;
    if (tracing()) traceLine(joined("chooseWindowMode", std::to_string(windowed)));
}

void setWindowCaption(const char* utf8Caption) {
    state.options.caption = utf8Caption ? utf8Caption : "";
    if (tracing()) traceLine(joined("setWindowCaption", quoted(utf8Caption)));
}

void setLogFile(int on) {
    if (tracing()) traceLine(joined("setLogFile", std::to_string(on)));
}

void setWindowIcon(int resourceId) {
    state.options.iconResource = resourceId;
    if (tracing()) traceLine(joined("setWindowIcon", std::to_string(resourceId)));
}

int startKit() {
    // Worked on as a copy, so the entry's overrides never change what the game chose and a later
    // start begins from those choices again.
    StartOptions options = state.options;
    const EntryOptions& entry = state.entry;
    // A negative value leaves the game's choice alone, 0 forces a window and 1 forces full screen.
    if (entry.fullscreen >= 0) options.windowed = entry.fullscreen == 0;
    options.scale = entry.scale >= 1 ? entry.scale : 1;
    options.iconFile = entry.iconFile;
    options.lockFolders = entry.lockFolders;
    options.programCacheFolder = entry.programCacheFolder;
    options.assets = entry.assets;
    int result = state.backend ? state.backend->start(options) : -1;
    // Seeding waits for a successful start because the seed is read from the backend's clock. With
    // a virtual clock that stands at 3600000, the seed is 3600000 and the random sequence repeats
    // from run to run.
    if (result == 0 && !state.seeded) {
        state.random.seed(static_cast<std::uint32_t>(state.backend->clockMs()));
        state.seeded = true;
    }
    if (tracing()) traceLine(joined("startKit", "=", std::to_string(result)));
    return result;
}

void shutdownKit() {
    // The backend goes first, as it was given the same asset table at the start; the table is
    // closed after it.
    if (state.backend) state.backend->shutdown();
    // Open files and every archive kept open for later lookups.
    if (state.entry.assets) state.entry.assets->closeAll();
    tellAssetProblems();
    if (tracing()) traceLine("shutdownKit");
    // Cut back to the placeholder, so old handles fail the range check and the next load gets
    // handle 1 again. The seeded flag stays, so a restart carries on the random sequence instead
    // of seeding anew.
    state.slots.resize(1);
    state.names.resize(1);
}

int processMessages() {
    tellAssetProblems(); // what failed to load since the last call, a run of one kind in one line
    // Without a backend the answer is -1, the same as a closed window, so a loop that waits for
    // the end still ends.
    int result = state.backend ? state.backend->processMessages() : -1;
    if (tracing()) traceLine(joined("processMessages", "=", std::to_string(result)));
    return result;
}

int useBackBufferAsDrawTarget() {
    int result = state.backend ? state.backend->useBackBuffer() : -1;
    if (tracing()) traceLine(joined("useBackBufferAsDrawTarget", "=", std::to_string(result)));
    return result;
}

int clearScreen() {
    int result = state.backend ? state.backend->clear() : -1;
    if (tracing()) traceLine(joined("clearScreen", "=", std::to_string(result)));
    return result;
}

int presentScreen() {
    int result = state.backend ? state.backend->present() : -1;
    if (tracing()) traceLine(joined("presentScreen", "=", std::to_string(result)));
    return result;
}

void waitFrameEnd(int startMs, int periodMs) {
    if (state.backend) state.backend->waitFrameEnd(startMs, periodMs);
    if (tracing()) traceLine(joined("waitFrameEnd", std::to_string(startMs), std::to_string(periodMs)));
}

// ---- input and time -----------------------------------------------------------

void readAllKeys(unsigned char keys[256]) {
    // Cleared first, so that without a backend every key reads as up. The caller's array must hold
    // 256 bytes.
    for (int k = 0; k < 256; ++k) keys[k] = 0;
    if (state.backend) state.backend->readKeys(keys);
    if (tracing()) {
        std::string line = "readAllKeys";
        // Only the codes of keys that are down are listed; with none down the line is the bare
        // name.
        for (int k = 0; k < 256; ++k)
            if (keys[k]) line += ' ' + std::to_string(k);
        traceLine(line);
    }
}

int isKeyDown(int scanCode) {
    // The range is tested here, so the backend is only asked about codes 0 to 255.
    int result = state.backend && scanCode >= 0 && scanCode < 256 ? state.backend->isKeyDown(scanCode) : 0;
    if (tracing()) traceLine(joined("isKeyDown", std::to_string(scanCode), "=", std::to_string(result)));
    return result;
}

void readMousePosition(int* x, int* y) {
    // Read into locals so that the caller may pass null for either coordinate while the trace
    // still has both; without a backend they are 0, 0.
    int mx = 0, my = 0;
    if (state.backend) state.backend->readMouse(&mx, &my);
    if (x) *x = mx;
    if (y) *y = my;
    if (tracing()) traceLine(joined("readMousePosition", "=", std::to_string(mx), std::to_string(my)));
}

int readMouseButtons() {
    int result = state.backend ? state.backend->readMouseButtons() : 0;
    if (tracing()) traceLine(joined("readMouseButtons", "=", std::to_string(result)));
    return result;
}

int readClockMs() {
    // Masked to 31 bits, so the game never sees a negative time: a backend count of -1 reads as
    // 2147483647.
    int result = state.backend ? clockValue(state.backend->clockMs()) : 0;
    if (tracing()) traceLine(joined("readClockMs", "=", std::to_string(result)));
    return result;
}

// The result runs from 0 to n, with n included. For n of 0 or less it is 0 and no number is drawn,
// so the sequence does not move on.
int randomInt(int n) {
    int result = 0;
    if (n > 0) {
        // The top bits of one 32-bit draw scaled onto 0..n: the same sequence on every machine.
        std::uint64_t draw = state.random();
        // For n = 9, a draw of 0x80000000 times 10, shifted down by 32, gives 5, and the highest
        // draw gives 9. The product needs 64 bits; even for the largest int n it stays below 2^63.
        result = static_cast<int>((draw * (static_cast<std::uint64_t>(n) + 1)) >> 32);
    }
    if (tracing()) traceLine(joined("randomInt", std::to_string(n), "=", std::to_string(result)));
    return result;
}

// ---- 2D drawing -----------------------------------------------------------------

int makeColor(int red, int green, int blue) {
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // Each part is limited to 0..255 before packing, or it would spill into its neighbour: (300,
    // 128, -5) becomes 255, 128, 0, which is 0xFF8000.
    int color = clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
    if (tracing())
        traceLine(joined("makeColor", std::to_string(red), std::to_string(green), std::to_string(blue), "=",
                         colorText(color)));
    return color;
}

void drawBox(int x1, int y1, int x2, int y2, int color, int fill) {
    if (state.backend) state.backend->drawBox(x1, y1, x2, y2, color, fill != 0);
    if (tracing())
        traceLine(joined("drawBox", std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2),
                         colorText(color), std::to_string(fill)));
}

void drawImage(int x, int y, int image, int transparent) {
    // An invalid handle draws nothing, but the call is still traced, so the trace shows what the
    // game asked for.
    int id = idOf(image, Kind::Image);
    if (state.backend && id >= 0) state.backend->drawImage(x, y, id, transparent != 0);
    if (tracing())
        traceLine(joined("drawImage", std::to_string(x), std::to_string(y), handleText(image),
                         std::to_string(transparent)));
}

void setBlendMode(int mode, int value) {
    // The backend gets the value limited to 0..255 while the trace keeps the one passed in: 300 is
    // drawn as 255 and traced as 300.
    if (state.backend) state.backend->setBlend(mode, value < 0 ? 0 : value > 255 ? 255 : value);
    if (tracing()) traceLine(joined("setBlendMode", std::to_string(mode), std::to_string(value)));
}

void drawText(int x, int y, int color, const char* format, ...) {
    // Formatted once, so the backend and the trace get the same text. vsnprintf cuts it to 1023
    // bytes and the terminator; a null format gives an empty text.
    char text[1024];
    std::va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(text, sizeof text, format, args);
    else
        text[0] = '\0';
    va_end(args);
    if (state.backend) state.backend->drawText(x, y, color, text);
    if (tracing()) traceLine(joined("drawText", std::to_string(x), std::to_string(y), colorText(color), quoted(text)));
}

// ---- loading ------------------------------------------------------------------------

int setArchiveExtension(const char* extension) {
    // Goes to the entry's asset table, not to the backend, so it works before startKit; without a
    // table the result is 0.
    int result = state.entry.assets ? state.entry.assets->setArchiveExtension(extension ? extension : "") : 0;
    if (tracing()) traceLine(joined("setArchiveExtension", quoted(extension), "=", std::to_string(result)));
    return result;
}

int loadImage(const char* path) {
    // A null path or a missing backend takes the same way as a failed load: -1 goes into addHandle
    // and comes back as the handle.
    int handle = addHandle(Kind::Image, state.backend && path ? state.backend->loadImage(path) : -1);
    if (tracing()) traceLine(joined("loadImage", quoted(path), "=", std::to_string(handle)));
    return handle;
}

int loadImageTiles(const char* path, int count, int columns, int rows, int width, int height, int* handles) {
    // The grid is checked before anything is loaded. On failure handles is not written, so the
    // caller's entries keep their values.
    int result = -1;
    int image = state.backend && path && count > 0 && columns > 0 && rows > 0 && count <= columns * rows
                    ? state.backend->loadImage(path)
                    : -1;
    if (image >= 0) {
        result = 0;
        for (int i = 0; i < count; ++i) {
            // Tiles run along each row, then down: with 4 columns of 32 x 32, tile 5 is column 1
            // of row 1 and is cut at (32, 32).
            int tile = state.backend->cutImage(image, (i % columns) * width, (i / columns) * height, width, height);
            // A tile that cannot be cut gets handle -1 while the result stays 0. The whole picture
            // itself gets no handle.
            handles[i] = addHandle(Kind::Image, tile);
        }
    }
    if (tracing()) {
        std::string line = joined("loadImageTiles", quoted(path), std::to_string(count), std::to_string(columns),
                                  std::to_string(rows), std::to_string(width), std::to_string(height), "=",
                                  std::to_string(result));
        // The handles are listed only on success, since otherwise this call has not filled them.
        if (result == 0)
            for (int i = 0; i < count; ++i) line += ' ' + std::to_string(handles[i]);
        traceLine(line);
    }
    return result;
}

int loadMusic(const char* path) {
    int handle = addHandle(Kind::Music, state.backend && path ? state.backend->loadMusic(path) : -1);
    if (tracing()) traceLine(joined("loadMusic", quoted(path), "=", std::to_string(handle)));
    return handle;
}

int loadSound(const char* path, int buffers) {
    // A count of buffers below 1 is refused before the backend is asked.
    int id = state.backend && path && buffers > 0 ? state.backend->loadSound(path, buffers) : -1;
    int handle = addHandle(Kind::Sound, id);
    if (tracing()) traceLine(joined("loadSound", quoted(path), std::to_string(buffers), "=", std::to_string(handle)));
    return handle;
}

int loadModel(const char* path) {
    int handle = addHandle(Kind::Model, state.backend && path ? state.backend->loadModel(path) : -1);
    if (tracing()) traceLine(joined("loadModel", quoted(path), "=", std::to_string(handle)));
    return handle;
}

int duplicateModel(int model) {
    int id = idOf(model, Kind::Model);
    // The copy gets a handle of its own with no name, so the trace writes it as a number even when
    // the source is named.
    int handle = addHandle(Kind::Model, state.backend && id >= 0 ? state.backend->duplicateModel(id) : -1);
    if (tracing()) traceLine(joined("duplicateModel", handleText(model), "=", std::to_string(handle)));
    return handle;
}

// ---- playing --------------------------------------------------------------------------

int playMusic(int music) {
    int id = idOf(music, Kind::Music);
    if (state.backend && id >= 0) state.backend->playMusic(id);
    if (tracing()) traceLine(joined("playMusic", handleText(music)));
    // 0 says only that the handle is a music handle; the backend's playMusic reports nothing back.
    return id >= 0 ? 0 : -1;
}

int stopMusic(int music) {
    int id = idOf(music, Kind::Music);
    if (state.backend && id >= 0) state.backend->stopMusic(id);
    if (tracing()) traceLine(joined("stopMusic", handleText(music)));
    return id >= 0 ? 0 : -1;
}

int playSound(int sound) {
    int id = idOf(sound, Kind::Sound);
    if (state.backend && id >= 0) state.backend->playSound(id);
    if (tracing()) traceLine(joined("playSound", handleText(sound)));
    return id >= 0 ? 0 : -1;
}

// ---- 3D ---------------------------------------------------------------------------------

int drawModel(int model) {
    int id = idOf(model, Kind::Model);
    int result = state.backend && id >= 0 ? state.backend->drawModel(id, -1) : -1;
    if (tracing()) traceLine(joined("drawModel", handleText(model)));
    return result;
}

int drawModelFrame(int model, int frame) {
    int id = idOf(model, Kind::Model);
    // Negative frames are stopped here, because the backend takes -1 as the whole model and would
    // draw it instead of failing.
    int result = state.backend && id >= 0 && frame >= 0 ? state.backend->drawModel(id, frame) : -1;
    if (tracing()) traceLine(joined("drawModelFrame", handleText(model), std::to_string(frame)));
    return result;
}

namespace {
// The shared course of the three placement setters: look up the handle, apply, trace, answer.
// apply gets the backend's id and runs only when a backend is installed, so the lambdas may use
// state.backend without a test of their own.
template <class Apply>
int modelVector(const char* op, int model, float x, float y, float z, Apply apply) {
    int id = idOf(model, Kind::Model);
    if (state.backend && id >= 0) apply(id);
    if (tracing()) traceLine(joined(op, handleText(model), numberText(x), numberText(y), numberText(z)));
    return id >= 0 ? 0 : -1;
}
} // namespace

int setModelPosition(int model, float x, float y, float z) {
    return modelVector("setModelPosition", model, x, y, z,
                       [&](int id) { state.backend->setModelPosition(id, x, y, z); });
}

int setModelScale(int model, float x, float y, float z) {
    return modelVector("setModelScale", model, x, y, z, [&](int id) { state.backend->setModelScale(id, x, y, z); });
}

int setModelRotation(int model, float x, float y, float z) {
    return modelVector("setModelRotation", model, x, y, z,
                       [&](int id) { state.backend->setModelRotation(id, x, y, z); });
}

int setCamera(float x, float y, float z, float vertical, float horizontal, float twist) {
    if (state.backend) state.backend->setCamera(x, y, z, vertical, horizontal, twist);
    if (tracing())
        traceLine(joined("setCamera", numberText(x), numberText(y), numberText(z), numberText(vertical),
                         numberText(horizontal), numberText(twist)));
    // There is no handle that could be wrong, so the result only tells whether a backend is
    // installed.
    return state.backend ? 0 : -1;
}

int setLightDirection(float x, float y, float z) {
    if (state.backend) state.backend->setLightDirection(x, y, z);
    if (tracing()) traceLine(joined("setLightDirection", numberText(x), numberText(y), numberText(z)));
    return state.backend ? 0 : -1;
}

} // namespace kit
