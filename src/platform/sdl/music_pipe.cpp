#include "music_pipe.h"

#include "clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace kit::sdl {

struct MusicPipe::State {
    // 16 blocks of 256 frames in the ring, at most 12 of them (70 ms at
    // 44.1 kHz) made ahead: more than the device takes at a time.
    static constexpr std::uint64_t kBlocks = 16, kAhead = 12;
    struct Block {
        std::uint32_t epoch = 0; // the post it was made for
        float samples[kBlockFrames * 2];
    };

    // The mailbox: held only to copy the tune's pointer in or out.
    std::mutex mailLock;
    std::shared_ptr<const Tune> tune;
    std::uint32_t posts = 0;
    std::atomic<std::uint32_t> epoch{0}; // the last post: blocks made for earlier ones are dropped

    std::atomic<bool> quit{false};
    std::atomic<long long> renderSince{0}; // when the render under way began; 0 for none

    std::mutex stepLock; // for the two waits below, never held across a render
    std::condition_variable stepped;
    bool ready = false, made = false, ended = false;

    // The ring: the music thread moves head, the device's callback tail.
    std::array<Block, kBlocks> ring;
    std::atomic<std::uint64_t> head{0}, tail{0};
    int readOffset = 0; // frames of the block at tail already played (callback only)
};

MusicPipe::MusicPipe() : state_(std::make_shared<State>()) {}

MusicPipe::~MusicPipe() { stop(1000); }

void MusicPipe::start(std::function<std::unique_ptr<MusicSynth>()> make) {
    if (thread_.joinable()) return;
    thread_ = std::thread(&MusicPipe::run, state_, std::move(make));
}

void MusicPipe::run(std::shared_ptr<State> s, std::function<std::unique_ptr<MusicSynth>()> make) {
    std::unique_ptr<MusicSynth> synth = make ? make() : nullptr;
    {
        std::lock_guard<std::mutex> guard(s->stepLock);
        s->ready = true;
        s->made = synth != nullptr;
    }
    s->stepped.notify_all();
    std::uint32_t playing = 0;
    bool sounding = false;
    while (synth && !s->quit.load()) {
        if (s->epoch.load(std::memory_order_acquire) != playing) {
            std::shared_ptr<const Tune> tune;
            {
                std::lock_guard<std::mutex> guard(s->mailLock);
                tune = s->tune;
                playing = s->posts;
            }
            synth->play(tune.get());
            sounding = tune != nullptr;
        }
        while (sounding && !s->quit.load() && s->epoch.load(std::memory_order_acquire) == playing) {
            const std::uint64_t head = s->head.load(std::memory_order_relaxed);
            if (head - s->tail.load(std::memory_order_acquire) >= State::kAhead) break;
            State::Block& block = s->ring[head % State::kBlocks];
            s->renderSince.store(monotonicNs() | 1);
            synth->render(block.samples, kBlockFrames);
            s->renderSince.store(0);
            block.epoch = playing;
            s->head.store(head + 1, std::memory_order_release);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    synth.reset(); // on this thread, like everything else of the synthesizer
    {
        std::lock_guard<std::mutex> guard(s->stepLock);
        s->ended = true;
    }
    s->stepped.notify_all();
}

bool MusicPipe::waitReady() {
    if (!thread_.joinable()) return false;
    std::unique_lock<std::mutex> guard(state_->stepLock);
    state_->stepped.wait(guard, [&] { return state_->ready; });
    return state_->made;
}

void MusicPipe::play(std::shared_ptr<const Tune> tune) {
    std::lock_guard<std::mutex> guard(state_->mailLock);
    state_->tune = std::move(tune);
    state_->epoch.store(++state_->posts, std::memory_order_release);
}

void MusicPipe::fill(float* out, int frames) {
    State* s = state_.get();
    const std::uint32_t wanted = s->epoch.load(std::memory_order_acquire);
    while (frames > 0) {
        const std::uint64_t tail = s->tail.load(std::memory_order_relaxed);
        if (tail == s->head.load(std::memory_order_acquire)) break;
        const State::Block& block = s->ring[tail % State::kBlocks];
        // Made for a post before the last one: the music has changed since.
        if (static_cast<std::int32_t>(block.epoch - wanted) < 0) {
            s->readOffset = 0;
            s->tail.store(tail + 1, std::memory_order_release);
            continue;
        }
        const int n = std::min(frames, kBlockFrames - s->readOffset);
        std::memcpy(out, block.samples + 2 * s->readOffset, static_cast<std::size_t>(n) * 2 * sizeof(float));
        out += 2 * n;
        frames -= n;
        s->readOffset += n;
        if (s->readOffset == kBlockFrames) {
            s->readOffset = 0;
            s->tail.store(tail + 1, std::memory_order_release);
        }
    }
    std::fill(out, out + 2 * frames, 0.0f);
}

bool MusicPipe::hung() const {
    const long long since = state_->renderSince.load();
    return since != 0 && monotonicNs() - since > kRenderBudgetNs;
}

bool MusicPipe::stop(int boundMs) {
    if (!thread_.joinable()) {
        state_ = std::make_shared<State>(); // nothing posted before is played later
        return true;
    }
    state_->quit.store(true);
    bool ended;
    {
        // Making the synthesizer (reading its soundfont) ends by itself: it
        // is waited for. Only a render is given no more than the bound.
        std::unique_lock<std::mutex> guard(state_->stepLock);
        state_->stepped.wait(guard, [&] { return state_->ready; });
        ended = state_->stepped.wait_for(guard, std::chrono::milliseconds(boundMs), [&] { return state_->ended; });
    }
    if (ended)
        thread_.join();
    else
        thread_.detach(); // it keeps its own share of the state
    state_ = std::make_shared<State>();
    return ended;
}

} // namespace kit::sdl
