// Images decoded on worker threads while the game goes on loading (the
// desktop's backend; whether an image will do at all is told at once by the
// header check, image_header.h).
#pragma once

#include "image_codec.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace kit::sdl {

class ImageDecoder {
public:
    // One image on its way; shared by the decoder and the one waiting for it.
    class Job {
    public:
        // Waits for the pixels (decoding them right here when no worker has
        // started yet, or when its worker is slow to finish) and hands them
        // over once; false when they cannot be had.
        bool take(Pixels& out);

    private:
        friend class ImageDecoder;
        enum class State { Queued, Running, Done };
        void run();
        bool start(); // Queued -> Running; false when taken already
        std::mutex lock_;
        std::condition_variable done_;
        State state_ = State::Queued;
        std::vector<unsigned char> bytes_;
        Pixels pixels_;
        bool ok_ = false;
        bool taken_ = false; // handed over (a result that comes after is dropped)
    };

    explicit ImageDecoder(int threads);
    ~ImageDecoder(); // ends the workers; what is still queued is decoded by whoever takes it
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    std::shared_ptr<Job> decode(std::vector<unsigned char> bytes);

private:
    void work();
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace kit::sdl
