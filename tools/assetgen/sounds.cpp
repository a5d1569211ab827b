// Sound effects, synthesised: a bright chime for a success, a soft buzz
// for a miss, the platform's departure chime and a short stop fanfare, the
// medal pusher's clinks, knocks and bells. 16-bit mono PCM WAV at 22050 Hz,
// through a small RIFF writer that levels every effect for the game's mix.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

namespace {

constexpr int kRate = 22050;

// Every effect's level in the mix (dBFS): its loudest 400 ms at this RMS, a
// little under the music's -17 to -19 dBFS, so no effect stands out by its
// loudness; and never a peak above -15 dBFS, so that an effect over the
// music's peaks (-2 dBFS at most) does not clip the mix. A short, ringing
// sound meets the peak first and stays below the RMS.
constexpr double kEffectRmsDb = -21;
constexpr double kEffectPeakDb = -15;
constexpr double kEffectWindowSeconds = 0.4;

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Scales an effect to its level in the mix (kEffectRmsDb, kEffectPeakDb).
void level(std::vector<double>& s) {
    const std::size_t window = std::min(s.size(), static_cast<std::size_t>(kEffectWindowSeconds * kRate));
    double peak = 0, inWindow = 0, loudest = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(s[i]));
        inWindow += s[i] * s[i];
        if (i >= window) inWindow -= s[i - window] * s[i - window];
        if (i + 1 >= window) loudest = std::max(loudest, inWindow);
    }
    const double rms = window ? std::sqrt(std::max(0.0, loudest) / double(window)) : 0;
    if (peak <= 0 || rms <= 0) return;
    const double gain = std::min(std::pow(10.0, kEffectRmsDb / 20) / rms, std::pow(10.0, kEffectPeakDb / 20) / peak);
    for (double& v : s) v *= gain;
}

// RIFF/WAVE with one "fmt " chunk (PCM, mono, 16 bits) and one "data" chunk,
// the effect levelled for the mix.
Bytes wav(std::vector<double> samples) {
    level(samples);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    Bytes out{'R', 'I', 'F', 'F'};
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);             // PCM
    put16(out, 1);             // mono
    put32(out, kRate);
    put32(out, kRate * 2);     // bytes per second
    put16(out, 2);             // bytes per frame
    put16(out, 16);            // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (double s : samples) {
        const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

// Scales to the given peak and softens the first and last few milliseconds.
// The peak is only a working scale: wav() levels every effect for the mix.
void finish(std::vector<double>& s, double peak) {
    double top = 0;
    for (double v : s) top = std::max(top, std::abs(v));
    if (top > 0)
        for (double& v : s) v *= peak / top;
    const std::size_t edge = kRate / 200;  // 5 ms
    for (std::size_t i = 0; i < edge && i < s.size(); ++i) {
        s[i] *= double(i) / edge;
        s[s.size() - 1 - i] *= double(i) / edge;
    }
}

// A bell-like tone: a few partials, each with its own exponential decay.
void addBell(std::vector<double>& s, double start, double freq, double gain) {
    static const double partials[][3] = {
        // ratio, level, decay per second
        {1.0, 1.0, 5.0}, {2.0, 0.45, 8.0}, {3.01, 0.2, 12.0}, {4.2, 0.1, 18.0}};
    const auto first = static_cast<std::size_t>(start * kRate);
    for (std::size_t i = first; i < s.size(); ++i) {
        const double t = double(i - first) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2 * M_PI * freq * p[0] * t);
        s[i] += gain * attack * v;
    }
}

Bytes chime() {
    // C6, E6, G6 rising quickly, then a ringing C7: a little "ta-da".
    std::vector<double> s(static_cast<std::size_t>(0.9 * kRate), 0.0);
    addBell(s, 0.00, 1046.50, 0.7);
    addBell(s, 0.06, 1318.51, 0.7);
    addBell(s, 0.12, 1567.98, 0.75);
    addBell(s, 0.18, 2093.00, 0.9);
    finish(s, 0.72);
    return wav(s);
}

Bytes buzz() {
    // Two low, falling "boo" notes: band-limited square waves (odd partials
    // below 3 kHz) with a soft vibrato and a short release each.
    std::vector<double> s(static_cast<std::size_t>(0.5 * kRate), 0.0);
    const struct {
        double start, length, from, to;
    } notes[] = {{0.0, 0.2, 196.0, 185.0}, {0.24, 0.26, 147.0, 131.0}};
    for (const auto& n : notes) {
        const auto first = static_cast<std::size_t>(n.start * kRate);
        const auto count = static_cast<std::size_t>(n.length * kRate);
        double phase = 0;
        for (std::size_t k = 0; k < count && first + k < s.size(); ++k) {
            const double t = double(k) / kRate;
            const double f = n.from + (n.to - n.from) * (t / n.length) + 2.0 * std::sin(2 * M_PI * 9 * t);
            phase += 2 * M_PI * f / kRate;
            double v = 0;
            for (int h = 1; h * f < 3000; h += 2) v += std::sin(h * phase) / h;
            const double env = std::min({1.0, t / 0.01, (n.length - t) / 0.05});
            s[first + k] += 0.8 * env * v;
        }
    }
    finish(s, 0.6);
    return wav(s);
}

// A soft chime: a near-sine tone with a faint octave, ringing out.
void addChime(std::vector<double>& s, double start, double freq, double gain, double decay) {
    const auto first = static_cast<std::size_t>(start * kRate);
    for (std::size_t i = first; i < s.size(); ++i) {
        const double t = double(i - first) / kRate;
        const double attack = std::min(1.0, t / 0.006);
        const double v = std::sin(2 * M_PI * freq * t) + 0.25 * std::exp(-6 * t) * std::sin(4 * M_PI * freq * t);
        s[i] += gain * attack * std::exp(-decay * t) * v;
    }
}

Bytes departure() {
    // The platform's two-tone chime, twice: "pin-pon, pin-pon".
    std::vector<double> s(static_cast<std::size_t>(1.8 * kRate), 0.0);
    for (double start : {0.0, 0.8}) {
        addChime(s, start, 1318.51, 0.8, 3.2);        // E6
        addChime(s, start + 0.32, 1046.50, 0.8, 2.6); // C6
    }
    finish(s, 0.6);
    return wav(s);
}

// A brassy note: a band-limited sawtooth whose upper partials fade first.
void addBrass(std::vector<double>& s, double start, double length, double freq, double gain) {
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    double phase = 0;
    for (std::size_t k = 0; k < count && first + k < s.size(); ++k) {
        const double t = double(k) / kRate;
        phase += 2 * M_PI * freq * (1 + 0.004 * std::sin(2 * M_PI * 5.5 * t) * std::min(1.0, t / 0.3)) / kRate;
        double v = 0;
        for (int h = 1; h * freq < 5000; ++h) v += std::exp(-0.35 * h * t) * std::sin(h * phase) / h;
        const double env = std::min({1.0, t / 0.02, (length - t) / 0.08});
        s[first + k] += gain * env * v;
    }
}

Bytes fanfare() {
    // "Ta-ta-ta-taaa": three short G4s, then a C major chord that holds.
    std::vector<double> s(static_cast<std::size_t>(1.5 * kRate), 0.0);
    for (double start : {0.0, 0.14, 0.28}) addBrass(s, start, 0.12, 392.00, 0.8);
    addBrass(s, 0.42, 1.05, 523.25, 0.7); // C5
    addBrass(s, 0.42, 1.05, 659.25, 0.5); // E5
    addBrass(s, 0.42, 1.05, 783.99, 0.5); // G5
    addChime(s, 0.42, 2093.00, 0.25, 4.0); // a bell on top
    finish(s, 0.75);
    return wav(s);
}

// ---- the medal pusher's effects ---------------------------------------------------

// Inharmonic metal partials with fast decays: a coin's ring.
void addClink(std::vector<double>& s, double start, double freq, double gain) {
    static const double partials[][3] = {{1.0, 1.0, 22.0}, {1.51, 0.6, 30.0}, {2.27, 0.4, 40.0}, {3.11, 0.25, 55.0}};
    const auto first = static_cast<std::size_t>(start * kRate);
    for (std::size_t i = first; i < s.size(); ++i) {
        const double t = double(i - first) / kRate;
        const double attack = std::min(1.0, t / 0.001);
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2 * M_PI * freq * p[0] * t);
        s[i] += gain * attack * v;
    }
}

// A medal drops into the win tray: two clinks, the second softer.
Bytes trayClink() {
    std::vector<double> s(static_cast<std::size_t>(0.35 * kRate), 0.0);
    addClink(s, 0.0, 2350, 0.8);
    addClink(s, 0.075, 2790, 0.45);
    finish(s, 0.6);
    return wav(s);
}

// The reels start: a quick rising run of bells.
Bytes spinStart() {
    std::vector<double> s(static_cast<std::size_t>(0.55 * kRate), 0.0);
    const double notes[] = {783.99, 987.77, 1174.66, 1567.98};
    for (int k = 0; k < 4; ++k) addBell(s, 0.045 * k, notes[k], 0.5 + 0.1 * k);
    finish(s, 0.6);
    return wav(s);
}

// A reel stops: a short wooden knock.
Bytes reelStop() {
    std::vector<double> s(static_cast<std::size_t>(0.16 * kRate), 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double body = std::exp(-38 * t) * std::sin(2 * M_PI * 420 * t) + 0.5 * std::exp(-60 * t) * std::sin(2 * M_PI * 1130 * t);
        const double click = t < 0.004 ? std::sin(2 * M_PI * 2600 * t) * (1 - t / 0.004) : 0;
        s[i] = body + 0.6 * click;
    }
    finish(s, 0.6);
    return wav(s);
}

// A medal from the chute: one small, bright tick.
Bytes payoutTick() {
    std::vector<double> s(static_cast<std::size_t>(0.12 * kRate), 0.0);
    addClink(s, 0.0, 3150, 0.7);
    finish(s, 0.5);
    return wav(s);
}

// The bonus begins: a bell fanfare up to a ringing chord.
Bytes bonusFanfare() {
    std::vector<double> s(static_cast<std::size_t>(1.3 * kRate), 0.0);
    const double run[] = {523.25, 659.25, 783.99, 1046.50, 1318.51};
    for (int k = 0; k < 5; ++k) addBell(s, 0.07 * k, run[k], 0.55);
    for (double f : {1046.50, 1318.51, 1567.98}) addBell(s, 0.42, f, 0.45);
    finish(s, 0.62);
    return wav(s);
}

// The bonus is over: a gentle falling chime.
Bytes bonusEnd() {
    std::vector<double> s(static_cast<std::size_t>(1.0 * kRate), 0.0);
    const double run[] = {1567.98, 1318.51, 1046.50, 783.99};
    for (int k = 0; k < 4; ++k) addBell(s, 0.11 * k, run[k], 0.55);
    finish(s, 0.6);
    return wav(s);
}

// A shower of high sparkles (loaded with the rest, played by no scene).
Bytes sparkleShower() {
    std::vector<double> s(static_cast<std::size_t>(1.0 * kRate), 0.0);
    Lcg rng(0x6b6f756b);
    for (int k = 0; k < 14; ++k) addBell(s, 0.045 * k + rng.range(0, 0.02), rng.range(1800, 3200), 0.3);
    finish(s, 0.55);
    return wav(s);
}

} // namespace

void makeSounds(Output& out) {
    out.write("image\\sounds\\Kouka_01.wav", chime());
    out.write("image\\sounds\\Kouka_02.wav", buzz());
    out.write("image\\sounds\\Kouka_03.wav", departure());
    out.write("image\\sounds\\Kouka_04.wav", fanfare());
    out.write("image\\sounds\\Kouka_05.wav", trayClink());
    out.write("image\\sounds\\Kouka_06.wav", spinStart());
    out.write("image\\sounds\\Kouka_07.wav", reelStop());
    out.write("image\\sounds\\Kouka_08.wav", payoutTick());
    out.write("image\\sounds\\Kouka_09.wav", bonusFanfare());
    out.write("image\\sounds\\Kouka_10.wav", bonusEnd());
    out.write("image\\sounds\\Kouka_11.wav", sparkleShower());
}

} // namespace assetgen
