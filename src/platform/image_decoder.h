// Images decoded on worker threads while the game goes on loading, and the
// header check that lets a load answer at once whether the image will do.
#pragma once

#include "sdl_png.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace kit::sdl {

// True, with the picture's size, for the bytes of a PNG or JPEG file whose
// every header the decoder reads is sound, so that decoding can only fail on
// damaged compressed data: a PNG with its chunks whole up to IEND, IHDR
// first with a valid pixel format, the critical chunks' checksums right, no
// unknown critical chunk, a palette where one is needed and the image data
// in one run; a JPEG with a sequential Huffman-coded 8-bit frame of 1 or 3
// components, sound tables, and one scan of all components after them.
// False for anything else: only decoding can tell then.
bool checkImageHeader(std::span<const unsigned char> bytes, int& width, int& height);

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
