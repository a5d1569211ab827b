#include "image_decoder.h"

#include "thread_priority.h"

#include <chrono>

namespace kit::sdl {

bool ImageDecoder::Job::start() {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != State::Queued) return false;
    state_ = State::Running;
    return true;
}

void ImageDecoder::Job::run() {
    Pixels pixels;
    const bool ok = decodeImage(bytes_, pixels);
    std::lock_guard<std::mutex> guard(lock_);
    if (!taken_) {
        pixels_ = std::move(pixels);
        ok_ = ok;
    }
    bytes_ = {};
    state_ = State::Done;
    done_.notify_all();
}

bool ImageDecoder::Job::take(Pixels& out) {
    if (start()) run(); // no worker has it: decode it here rather than wait
    std::unique_lock<std::mutex> guard(lock_);
    // A worker has it. On a busy machine a worker (of a lower priority) may
    // not get to run for a while: after a short wait the picture is decoded
    // here as well, and the worker's result is dropped.
    if (!done_.wait_for(guard, std::chrono::milliseconds(20), [&] { return state_ == State::Done; })) {
        const std::vector<unsigned char> copy = bytes_;
        taken_ = true;
        guard.unlock();
        return decodeImage(copy, out);
    }
    taken_ = true;
    out = std::move(pixels_);
    pixels_ = {};
    const bool ok = ok_;
    ok_ = false;
    return ok;
}

ImageDecoder::ImageDecoder(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ImageDecoder::~ImageDecoder() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

std::shared_ptr<ImageDecoder::Job> ImageDecoder::decode(std::vector<unsigned char> bytes) {
    auto job = std::make_shared<Job>();
    job->bytes_ = std::move(bytes);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!workers_.empty()) queue_.push_back(job);
    }
    wake_.notify_one();
    return job;
}

void ImageDecoder::work() {
    // Decoding ahead must not hold up the thread the game runs on.
    lowerThisThreadsPriority();
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        if (job->start()) job->run();
    }
}

} // namespace kit::sdl
