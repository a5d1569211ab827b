#include "recording_backend.h"

#include "report.h"

#include <chrono>
#include <thread>

namespace kit {
namespace {

constexpr int kEsc = 1;
constexpr int kTab = 15;

long long wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int ForwardingBackend::start(const StartOptions& options) {
    const int result = inner_.start(options);
    if (result != 0 || !started || started()) return result;
    inner_.shutdown();
    return -1;
}

// The first picture that can be read goes to the file at once: from then on the renderer keeps
// each picture it shows, so that the last one can still be read at shutdown,
// when it has long been swapped onto the screen.
int ForwardingBackend::present() {
    const int result = inner_.present();
    if (!finalPicture.empty() && !picturesKept_) picturesKept_ = inner_.saveScreenshot(finalPicture.c_str()) == 0;
    return result;
}

void ForwardingBackend::shutdown() {
    if (!finalPicture.empty() && inner_.saveScreenshot(finalPicture.c_str()) != 0)
        reportProblem("final picture", "cannot write the last picture shown to " + finalPicture);
    inner_.shutdown();
}

// ---- Recording --------------------------------------------------------------------

void RecordingBackend::shutdown() {
    writer_.finish();
    ForwardingBackend::shutdown();
}

int RecordingBackend::processMessages() {
    const int result = inner_.processMessages() == 0 ? 0 : -1;
    writer_.messagesProcessed(result, inner_.lastInactiveMs());
    return result;
}

void RecordingBackend::readKeys(unsigned char keys[256]) {
    inner_.readKeys(keys);
    for (int k = 0; k < 256; ++k) keys[k] = keys[k] ? 1 : 0;
    writer_.keysRead(keys);
}

int RecordingBackend::isKeyDown(int scanCode) {
    const int down = inner_.isKeyDown(scanCode) ? 1 : 0;
    writer_.keyAnswered(down);
    return down;
}

void RecordingBackend::readMouse(int* x, int* y) {
    int mx = 0, my = 0;
    inner_.readMouse(&mx, &my);
    writer_.mouseRead(mx, my);
    *x = mx, *y = my;
}

int RecordingBackend::readMouseButtons() {
    const int buttons = inner_.readMouseButtons();
    writer_.buttonsRead(buttons);
    return buttons;
}

int RecordingBackend::clockMs() {
    const int value = inner_.clockMs();
    writer_.clockRead(value);
    return value;
}

// ---- Playing back -------------------------------------------------------------------

PlaybackBackend::PlaybackBackend(Backend& inner, RecordingReader& reader, bool viewer)
    : ForwardingBackend(inner), reader_(reader), viewer_(viewer) {
    haveFrame_ = reader_.nextFrame(current_); // the inputs of the start-up
    if (!haveFrame_) endedEarly_ = true;
}

bool PlaybackBackend::frameUsedUp() const {
    return !haveFrame_ || (clocks_ == current_.clockReadings.size() && keys_ == current_.keyReadings.size() &&
                           answers_ == current_.keyAnswers.size() && mice_ == current_.mouseReadings.size() &&
                           buttons_ == current_.buttonReadings.size());
}

void PlaybackBackend::diverged() {
    if (divergedAt_ == 0) divergedAt_ = frame_ > 0 ? frame_ : 1;
}

bool PlaybackBackend::viewerWantsOut() {
    if (inner_.isKeyDown(kEsc)) return true;
    const bool tab = inner_.isKeyDown(kTab) != 0;
    if (tab && !tabWasDown_) fast_ = !fast_;
    tabWasDown_ = tab;
    return false;
}

int PlaybackBackend::processMessages() {
    if (!frameUsedUp()) diverged();
    const bool goOn = haveFrame_ && current_.end == RecordedFrame::GoOn;
    const int inactiveMs = haveFrame_ ? current_.inactiveMs : 0;
    if (viewer_ && (inner_.processMessages() != 0 || viewerWantsOut())) return -1;
    if (!goOn) return -1;
    RecordedFrame next;
    if (!reader_.nextFrame(next)) {
        haveFrame_ = false;
        endedEarly_ = true;
        return -1;
    }
    current_ = std::move(next);
    clocks_ = keys_ = answers_ = mice_ = buttons_ = 0;
    ++frame_;
    if (viewer_) {
        clockAnchor_ += inactiveMs; // the time the recorded window stood inactive is skipped
        pace();
    }
    return 0;
}

// Waits until the wall clock is as far past the anchor as the frame's first
// clock reading is past the recorded one; a jump the recorded run never
// waited for (a wrap of the clock) or a stall of the viewer's own moves the
// anchor instead.
void PlaybackBackend::pace() {
    if (fast_ || current_.clockReadings.empty()) {
        anchored_ = false;
        return;
    }
    const long long recorded = current_.clockReadings.front();
    const long long now = wallMs();
    const long long wait = anchored_ ? wallAnchor_ + (recorded - clockAnchor_) - now : 0;
    if (!anchored_ || wait > 1000 || wait < -250) {
        anchored_ = true;
        wallAnchor_ = now;
        clockAnchor_ = recorded;
        return;
    }
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

// The picture goes up now; the pace is kept before the next frame.
void PlaybackBackend::waitFrameEnd(int, int) { inner_.waitFrameEnd(inner_.clockMs(), 0); }

void PlaybackBackend::readKeys(unsigned char keys[256]) {
    if (haveFrame_ && keys_ < current_.keyReadings.size())
        lastKeys_ = current_.keyReadings[keys_++];
    else
        diverged();
    for (int k = 0; k < 256; ++k) keys[k] = lastKeys_[k];
}

int PlaybackBackend::isKeyDown(int) {
    if (haveFrame_ && answers_ < current_.keyAnswers.size()) return current_.keyAnswers[answers_++];
    diverged();
    return 0;
}

void PlaybackBackend::readMouse(int* x, int* y) {
    if (haveFrame_ && mice_ < current_.mouseReadings.size())
        lastMouse_ = current_.mouseReadings[mice_++];
    else
        diverged();
    *x = lastMouse_[0], *y = lastMouse_[1];
}

int PlaybackBackend::readMouseButtons() {
    if (haveFrame_ && buttons_ < current_.buttonReadings.size()) return lastButtons_ = current_.buttonReadings[buttons_++];
    diverged();
    return lastButtons_;
}

int PlaybackBackend::clockMs() {
    if (haveFrame_ && clocks_ < current_.clockReadings.size())
        lastClock_ = current_.clockReadings[clocks_++];
    else
        diverged();
    return lastClock_;
}

} // namespace kit
