// The game's own music: four short looping pieces for General MIDI players,
// each a melody with harmony, bass and (for the lively ones) drums.
//
// Melodies are written as note tokens: pitch (C4 = middle C, # or b after the
// letter) or r for a rest, then the length w h q e s (whole … sixteenth),
// optionally dotted. '|' marks a bar line and is checked against the bar
// length, so a miscounted bar stops the build instead of shifting the tune.
#include "art.h"
#include "midi_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr int kQuarter = 480;

// Bar lines stand apart, whatever the spacing around them.
std::string spaceBars(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += " | ";
        else out += c;
    }
    return out;
}

// General MIDI programs (0-based) and drum keys used below.
enum Program {
    kPiano = 0, kElectricPiano = 4, kMusicBox = 10, kVibraphone = 11, kMarimba = 12, kXylophone = 13,
    kGlockenspiel = 9, kAcousticBass = 32, kFingerBass = 33, kStrings = 48, kSlowStrings = 49,
    kPizzicato = 45, kHarp = 46, kClarinet = 71, kFlute = 73, kSquareLead = 80, kWarmPad = 89, kKalimba = 108,
    kSteelDrums = 114,
};
enum Drum {
    kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49, kTambourine = 54,
    kMaracas = 70, kHighWood = 76, kLowWood = 77, kTriangle = 81,
};
constexpr int kDrums = 9;

int pitchClass(char letter) {
    switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    }
    throw std::runtime_error(std::string("bad note letter ") + letter);
}

struct Note {
    std::uint32_t tick, duration;
    int key;  // -1 for a rest
};

// Parses a melody line starting at `start`; returns the notes (rests included).
std::vector<Note> parseLine(const std::string& line, std::uint32_t start, std::uint32_t barTicks) {
    std::vector<Note> notes;
    std::istringstream in(spaceBars(line));
    std::string tok;
    std::uint32_t t = start;
    while (in >> tok) {
        if (tok == "|") {
            if ((t - start) % barTicks != 0) throw std::runtime_error("bar of the wrong length before tick " + std::to_string(t));
            continue;
        }
        std::size_t i = 0;
        int key = -1;
        if (tok[0] == 'r') {
            i = 1;
        } else {
            int pc = pitchClass(tok[i++]);
            if (i < tok.size() && tok[i] == '#') ++pc, ++i;
            else if (i < tok.size() && tok[i] == 'b') --pc, ++i;
            if (i >= tok.size() || !std::isdigit(static_cast<unsigned char>(tok[i]))) throw std::runtime_error("bad note " + tok);
            key = 12 * (tok[i++] - '0' + 1) + pc;
        }
        if (i >= tok.size()) throw std::runtime_error("note without a length: " + tok);
        std::uint32_t d = 0;
        switch (tok[i++]) {
        case 'w': d = 4 * kQuarter; break;
        case 'h': d = 2 * kQuarter; break;
        case 'q': d = kQuarter; break;
        case 'e': d = kQuarter / 2; break;
        case 's': d = kQuarter / 4; break;
        default: throw std::runtime_error("bad length in " + tok);
        }
        if (i < tok.size() && tok[i] == '.') d += d / 2, ++i;
        if (i != tok.size()) throw std::runtime_error("bad note " + tok);
        notes.push_back(Note{t, d, key});
        t += d;
    }
    if ((t - start) % barTicks != 0) throw std::runtime_error("melody does not end on a bar line");
    return notes;
}

struct Chord {
    int root = 0;               // pitch class
    std::vector<int> intervals; // from the root, in semitones
};

Chord parseChord(const std::string& name) {
    Chord c;
    std::size_t i = 0;
    c.root = pitchClass(name[i++]);
    if (i < name.size() && name[i] == '#') c.root += 1, ++i;
    else if (i < name.size() && name[i] == 'b') c.root += 11, ++i;
    c.root %= 12;
    const std::string q = name.substr(i);
    if (q.empty()) c.intervals = {0, 4, 7};
    else if (q == "m") c.intervals = {0, 3, 7};
    else if (q == "7") c.intervals = {0, 4, 7, 10};
    else if (q == "m7") c.intervals = {0, 3, 7, 10};
    else if (q == "maj7") c.intervals = {0, 4, 7, 11};
    else if (q == "sus4") c.intervals = {0, 5, 7};
    else throw std::runtime_error("unknown chord " + name);
    return c;
}

struct ChordSpan {
    std::uint32_t start, length;
    Chord chord;
};

// "C | Am | Dm G | …": one bar per '|' group, the chords of a bar sharing it evenly.
std::vector<ChordSpan> parseChords(const std::string& text, std::uint32_t barTicks) {
    std::vector<ChordSpan> spans;
    std::istringstream in(spaceBars(text) + " |");
    std::string tok;
    std::vector<std::string> bar;
    std::uint32_t t = 0;
    while (in >> tok) {
        if (tok != "|") {
            bar.push_back(tok);
            continue;
        }
        if (bar.empty()) continue;
        const std::uint32_t each = barTicks / static_cast<std::uint32_t>(bar.size());
        for (const std::string& name : bar) {
            spans.push_back(ChordSpan{t, each, parseChord(name)});
            t += each;
        }
        bar.clear();
    }
    return spans;
}

// The chord's tones from `low` upwards, one of each, in rising order.
std::vector<int> voicing(const Chord& c, int low) {
    std::vector<int> keys;
    for (int iv : c.intervals) {
        int k = low + ((c.root + iv - low) % 12 + 12) % 12;
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

struct Part {
    int channel;
    int velocity;
    double gate = 0.9;  // share of a note's length that sounds
};

void playMelody(MidiSong& song, const Part& part, const std::vector<Note>& notes, int transpose = 0) {
    for (const Note& n : notes) {
        if (n.key < 0) continue;
        const bool onBeat = n.tick % kQuarter == 0;
        const auto dur = std::max<std::uint32_t>(30, static_cast<std::uint32_t>(n.duration * part.gate));
        song.note(part.channel, n.tick, dur, n.key + transpose, part.velocity + (onBeat ? 6 : 0));
    }
}

// Steps through each chord span with a pattern of one character per `step`
// ticks, starting over at each span: '.' silence, '-' holds the previous
// note, 'x' the whole chord (voiced from `low`), and single tones: 'R' root,
// '3' third, '5' fifth, '7' seventh (or octave), 'O' octave, 'T' tenth,
// 'F' twelfth (all from the root at `low`..`low`+11).
void playPattern(MidiSong& song, const Part& part, const std::vector<ChordSpan>& spans, const std::string& pattern,
                 std::uint32_t step, int low, std::uint32_t from = 0, std::uint32_t to = UINT32_MAX) {
    for (const ChordSpan& span : spans) {
        if (span.start < from || span.start >= to) continue;
        const std::vector<int> chord = voicing(span.chord, low);
        const int root = low + ((span.chord.root - low) % 12 + 12) % 12;
        const int third = root + span.chord.intervals[1];
        const int fifth = root + span.chord.intervals[2];
        const int seventh = span.chord.intervals.size() > 3 ? root + span.chord.intervals[3] : root + 12;
        const std::uint32_t steps = span.length / step;
        for (std::uint32_t s = 0; s < steps; ++s) {
            const char c = pattern[s % pattern.size()];
            if (c == '.' || c == '-') continue;
            std::uint32_t len = step;
            while (s + len / step < steps && pattern[(s + len / step) % pattern.size()] == '-') len += step;
            const std::uint32_t tick = span.start + s * step;
            const auto dur = std::max<std::uint32_t>(30, static_cast<std::uint32_t>(len * part.gate));
            const int vel = part.velocity + (tick % kQuarter == 0 ? 5 : 0);
            std::vector<int> keys;
            switch (c) {
            case 'x': keys = chord; break;
            case 'R': keys = {root}; break;
            case '3': keys = {third}; break;
            case '5': keys = {fifth}; break;
            case '7': keys = {seventh}; break;
            case 'O': keys = {root + 12}; break;
            case 'T': keys = {third + 12}; break;
            case 'F': keys = {fifth + 12}; break;
            default: throw std::runtime_error(std::string("bad pattern step ") + c);
            }
            for (int k : keys) song.note(part.channel, tick, dur, k, vel);
        }
    }
}

// A drum line: one character per sixteenth of each bar, repeated over the
// bars [fromBar, toBar): 'x' accent, 'o' normal, 'g' ghost, '.' nothing.
void playDrum(MidiSong& song, int key, const std::string& pattern, std::uint32_t barTicks, int fromBar, int toBar,
              int velocity) {
    const std::uint32_t step = kQuarter / 4;
    for (int bar = fromBar; bar < toBar; ++bar)
        for (std::uint32_t s = 0; s < pattern.size() && s * step < barTicks; ++s) {
            const char c = pattern[s];
            if (c == '.') continue;
            const int v = c == 'x' ? velocity + 20 : c == 'g' ? velocity - 25 : velocity;
            song.note(kDrums, bar * barTicks + s * step, step, key, v);
        }
}

void setUpChannel(MidiSong& song, int channel, int program, int volume, int pan, int reverb) {
    if (channel != kDrums) song.program(channel, program);
    song.control(channel, 7, volume);
    song.control(channel, 10, pan);
    song.control(channel, 91, reverb);
}

// The tune's level in the game's mix: every channel's expression (CC 11) at
// trimDb (0 or less; the synthesizer takes 40 log10(value / 127) dB from it),
// so the parts keep their balance. Each tune's trim is set with
// miruteka-levels: its loop near -17 dBFS RMS through the game's synthesizer,
// or lower where its peaks would pass -2 dBFS, which leaves the effects their
// headroom.
void setLevel(MidiSong& song, double trimDb) {
    const auto value = std::lround(127 * std::pow(10.0, std::min(trimDb, 0.0) / 40));
    for (int channel = 0; channel < 16; ++channel) song.control(channel, 11, static_cast<int>(std::max(1L, value)));
}

// Title: a bright, bouncy tune in C major. 16 bars at 120 bpm: 32 s.
Bytes titleTune() {
    const std::uint32_t bar = 4 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - title");
    song.tempo(0, 120);
    song.timeSignature(0, 4, 4);
    setUpChannel(song, 0, kFlute, 112, 64, 40);
    setUpChannel(song, 1, kGlockenspiel, 70, 80, 50);
    setUpChannel(song, 2, kMarimba, 92, 44, 30);
    setUpChannel(song, 3, kAcousticBass, 104, 64, 10);
    setUpChannel(song, 4, kStrings, 72, 84, 60);
    setUpChannel(song, kDrums, 0, 84, 64, 30);
    setLevel(song, -4.3);

    const auto melody = parseLine(
        "G4e C5e E5q G5q E5q | A5q. G5e E5q C5q | F5q A5q C6q A5q | G5h. rq |"
        "G4e C5e E5q G5q C6q | B5e A5e G5q E5q A5q | F5q D5q G5q B4q | C5h. rq |"
        "A5q. G5e F5q A5q | G5q. F5e E5q D5q | E5q G5q B5q G5q | A5h. rq |"
        "C6q. B5e A5q F5q | B5q. A5e G5q D5q | F5e E5e D5e E5e F5q A5q | G5h F5q D5q |",
        0, bar);
    const auto chords = parseChords("C | Am | F | G | C | Am | Dm G | C | F | G | Em | Am | F | G | Dm | G7", bar);
    song.setLength(16 * bar);

    playMelody(song, Part{0, 92, 0.92}, melody);
    // The glockenspiel joins an octave up in the second half.
    std::vector<Note> second;
    for (const Note& n : melody)
        if (n.tick >= 8 * bar) second.push_back(n);
    playMelody(song, Part{1, 58, 0.5}, second, 12);
    playPattern(song, Part{2, 62, 0.6}, chords, ".x.x.x.x", kQuarter / 2, 60);
    playPattern(song, Part{3, 88, 0.85}, chords, "R-5-O-5-", kQuarter / 2, 36);
    playPattern(song, Part{4, 44, 0.98}, chords, "x", bar, 53);
    playDrum(song, kKick, "x.......x.......", bar, 0, 16, 70);
    playDrum(song, kSnare, "....o.......o...", bar, 0, 15, 62);
    playDrum(song, kSnare, "....o.......o.oo", bar, 15, 16, 62);
    playDrum(song, kClosedHat, "o.g.o.g.o.g.o.g.", bar, 0, 16, 52);
    playDrum(song, kCrash, "o...............", bar, 0, 1, 60);
    playDrum(song, kCrash, "o...............", bar, 8, 9, 60);
    return song.smf();
}

// Concentration: a gentle waltz in F major. 24 bars of 3/4 at 112 bpm: about 38.6 s.
Bytes concentrationTune() {
    const std::uint32_t bar = 3 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - concentration");
    song.tempo(0, 112);
    song.timeSignature(0, 3, 4);
    setUpChannel(song, 0, kMusicBox, 116, 60, 50);
    setUpChannel(song, 1, kHarp, 88, 80, 50);
    setUpChannel(song, 2, kPizzicato, 100, 50, 30);
    setUpChannel(song, 3, kSlowStrings, 64, 72, 70);
    setUpChannel(song, 4, kFlute, 80, 64, 50);
    setLevel(song, -0.4);

    const std::string a = "C5q F5q A5q | A5h G5q | F5q D5q F5q | E5h. | C5q F5q A5q | D6h C6q | Bb5q A5q G5q |";
    const auto melody = parseLine(a + " C6h. |"
                                      "D6q. C6e Bb5q | C6q. Bb5e A5q | A5q. G5e E5q | F5h. |"
                                      "G5q Bb5q D6q | C6q Bb5q G5q | A5q F5q A5q | G5h. |" +
                                      a + " F5h. |",
                                  0, bar);
    const auto chords = parseChords("F | Dm | Bb | C | F | Dm | Gm | C |"
                                    "Bb | C | Am | Dm | Gm | C | F | C7 |"
                                    "F | Dm | Bb | C | F | Dm | C7 | F",
                                    bar);
    song.setLength(24 * bar);

    playMelody(song, Part{0, 90, 0.95}, melody);
    // A flute sings the middle part an octave below.
    std::vector<Note> middle;
    for (const Note& n : melody)
        if (n.tick >= 8 * bar && n.tick < 16 * bar) middle.push_back(n);
    playMelody(song, Part{4, 60, 0.95}, middle, -12);
    playPattern(song, Part{1, 58, 0.95}, chords, "R5O3O5", kQuarter / 2, 48);
    playPattern(song, Part{2, 84, 0.9}, chords, "R-----", kQuarter / 2, 36);
    playPattern(song, Part{3, 40, 0.98}, chords, "x", bar, 55);
    return song.smf();
}

// Forked road: a brisk, cheerful tune in G major. 24 bars at 150 bpm: 38.4 s.
Bytes forkedRoadTune() {
    const std::uint32_t bar = 4 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - forked road");
    song.tempo(0, 150);
    song.timeSignature(0, 4, 4);
    // The xylophone's sharp strikes set the tune's peaks: it stands a little
    // back and the piano and bass a little forward, so the tune sounds as
    // loud as the others without its peaks reaching the effects' headroom.
    setUpChannel(song, 0, kXylophone, 99, 64, 30);
    setUpChannel(song, 1, kElectricPiano, 106, 40, 30);
    setUpChannel(song, 2, kFingerBass, 116, 64, 10);
    setUpChannel(song, 3, kSquareLead, 56, 88, 30);
    setUpChannel(song, kDrums, 0, 88, 64, 25);
    setLevel(song, -1.2);

    const std::string a = "D5e G5e B5e G5e D5e G5e B5q | E5e G5e B5e G5e E6q D6q | C6e B5e A5e G5e E5q G5q |"
                          " F#5q. E5e D5h | D5e G5e B5e G5e D5e G5e B5q | E6e D6e B5e G5e E5q B5q |"
                          " A5e G5e E5q F#5e A5e D6q |";
    const auto melody = parseLine(a + " G5h. rq |"
                                      " E5q G5q C6q. B5e | A5q F#5q D5h | D5e F#5e B5e D6e F#6q D6q | E6q. D6e B5h |"
                                      " C6e B5e A5e G5e A5e B5e C6q | D6q A5q F#5q D5q | C6e B5e A5e G5e F#5q A5q |"
                                      " D6h. rq |" +
                                      a + " G5q D5q G4q rq |",
                                  0, bar);
    const auto chords = parseChords("G | Em | C | D | G | Em | C D | G |"
                                    "C | D | Bm | Em | C | D | Am | D |"
                                    "G | Em | C | D | G | Em | C D | G",
                                    bar);
    song.setLength(24 * bar);

    playMelody(song, Part{0, 92, 0.8}, melody);
    // A soft square lead doubles the middle part an octave below.
    std::vector<Note> middle;
    for (const Note& n : melody)
        if (n.tick >= 8 * bar && n.tick < 16 * bar) middle.push_back(n);
    playMelody(song, Part{3, 64, 0.7}, middle, -12);
    playPattern(song, Part{1, 60, 0.55}, chords, ".x.x.xx.", kQuarter / 2, 55);
    playPattern(song, Part{2, 90, 0.7}, chords, "R.RO5.R.", kQuarter / 2, 36);
    playDrum(song, kKick, "x.....x.x.......", bar, 0, 24, 74);
    playDrum(song, kSnare, "....o.......o...", bar, 0, 23, 68);
    playDrum(song, kSnare, "....o.......oooo", bar, 23, 24, 64);
    playDrum(song, kClosedHat, "o.o.o.o.o.o.o.o.", bar, 0, 24, 50);
    playDrum(song, kOpenHat, "..............o.", bar, 7, 8, 56);
    playDrum(song, kOpenHat, "..............o.", bar, 15, 16, 56);
    playDrum(song, kTambourine, "....o.......o...", bar, 8, 16, 48);
    playDrum(song, kCrash, "o...............", bar, 0, 1, 62);
    playDrum(song, kCrash, "o...............", bar, 16, 17, 62);
    return song.smf();
}

// Maze: a curious, wandering tune in A minor. 16 bars at 96 bpm: 40 s.
Bytes mazeTune() {
    const std::uint32_t bar = 4 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - maze");
    song.tempo(0, 96);
    song.timeSignature(0, 4, 4);
    setUpChannel(song, 0, kVibraphone, 112, 64, 60);
    setUpChannel(song, 1, kKalimba, 86, 44, 50);
    setUpChannel(song, 2, kAcousticBass, 104, 64, 20);
    setUpChannel(song, 3, kWarmPad, 70, 84, 70);
    setUpChannel(song, kDrums, 0, 70, 64, 40);
    setLevel(song, -1.7);

    const auto melody = parseLine(
        "E5q. D5e C5q E5q | D5q. C5e B4h | C5q A4q C5q F5q | E5h. rq |"
        "E5q. D5e C5q E5q | G5q. F5e E5q D5q | F#5q D5q A4q D5q | B4q G#4q E5h |"
        "A5q. G5e F5q E5q | D5q. E5e G5h | B5q. A5e G5q E5q | A5h. rq |"
        "C6q B5q A5q F5q | G5q F5q E5q D5q | F5q. E5e D5q A4q | B4q. C5e D5q G#4q |",
        0, bar);
    const auto chords = parseChords("Am | G | F | E | Am | G | D | E | F | G | Em | Am | F | G | Dm | E7", bar);
    song.setLength(16 * bar);

    playMelody(song, Part{0, 88, 0.9}, melody);
    playPattern(song, Part{1, 56, 0.8}, chords, "R5O5T5O5", kQuarter / 2, 48);
    playPattern(song, Part{2, 86, 0.9}, chords, "R---5---", kQuarter / 2, 33);
    playPattern(song, Part{3, 46, 0.98}, chords, "x", bar, 52);
    playDrum(song, kKick, "o.......o.......", bar, 0, 16, 56);
    playDrum(song, kMaracas, "o.g.o.g.o.g.o.g.", bar, 0, 16, 46);
    playDrum(song, kHighWood, "......o.......o.", bar, 0, 16, 44);
    playDrum(song, kLowWood, "...........o....", bar, 4, 8, 44);
    playDrum(song, kTriangle, "o...............", bar, 8, 9, 50);
    return song.smf();
}

// Train: an easy-going travelling tune in D major over the click-clack of
// rail joints. 20 bars at 132 bpm: about 36.4 s.
Bytes trainTune() {
    const std::uint32_t bar = 4 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - train");
    song.tempo(0, 132);
    song.timeSignature(0, 4, 4);
    setUpChannel(song, 0, kClarinet, 108, 64, 40);
    setUpChannel(song, 1, kGlockenspiel, 66, 84, 50);
    setUpChannel(song, 2, kPiano, 86, 44, 30);
    setUpChannel(song, 3, kFingerBass, 104, 64, 10);
    setUpChannel(song, 4, kStrings, 64, 80, 60);
    setUpChannel(song, kDrums, 0, 80, 64, 25);
    setLevel(song, -2.2);

    const auto melody = parseLine(
        "D5q F#5q A5q F#5q | G5q. F#5e E5h | E5q G5q B5q G5q | A5h. rq |"
        "D5q F#5q A5q D6q | C#6q. B5e A5q F#5q | G5q E5q C#5q E5q | D5h. rq |"
        "B5q. A5e G5q B5q | A5q. G5e F#5q A5q | G5e F#5e E5e F#5e G5q B5q | A5h. rq |"
        "B5q. A5e G5q B5q | A5q F#5q D6q A5q | G5q B5q A5q C#6q | D6h. rq |"
        "F#5e A5e D6e A5e F#5e A5e D6q | E5e G5e B5e G5e E5e G5e B5q | C#5e E5e A5e E5e C#5e E5e A5q |"
        "D5q A4q D5q rq |",
        0, bar);
    const auto chords = parseChords("D | Em A | Em | A | D | A | Em A7 | D |"
                                    "G | D | Em | A | G | D | Em A | D |"
                                    "D | Em | A | D",
                                    bar);
    song.setLength(20 * bar);

    playMelody(song, Part{0, 88, 0.88}, melody);
    // The glockenspiel joins an octave up in the middle part.
    std::vector<Note> middle;
    for (const Note& n : melody)
        if (n.tick >= 8 * bar && n.tick < 16 * bar) middle.push_back(n);
    playMelody(song, Part{1, 56, 0.5}, middle, 12);
    playPattern(song, Part{2, 58, 0.55}, chords, ".x.x.x.x", kQuarter / 2, 57);
    playPattern(song, Part{3, 88, 0.8}, chords, "R-5-R-5-", kQuarter / 2, 38);
    playPattern(song, Part{4, 40, 0.98}, chords, "x", bar, 54);
    playDrum(song, kKick, "x.......x.......", bar, 0, 20, 66);
    playDrum(song, kSnare, "....o.......o...", bar, 0, 19, 56);
    playDrum(song, kSnare, "....o.......o.oo", bar, 19, 20, 56);
    playDrum(song, kMaracas, "ogggogggogggoggg", bar, 0, 20, 44);
    // Rail joints: ga-tan, go-ton.
    playDrum(song, kLowWood, "o..o....o..o....", bar, 0, 20, 42);
    playDrum(song, kCrash, "o...............", bar, 0, 1, 58);
    playDrum(song, kTriangle, "o...............", bar, 16, 17, 50);
    return song.smf();
}

// Medal pusher: a bouncy game-centre tune in B flat major, steel drums over
// electric piano, walking bass and a light kit. 16 bars at 116 bpm: about 33 s.
Bytes pusherTune() {
    const std::uint32_t bar = 4 * kQuarter;
    MidiSong song;
    song.trackName("Miruteka - medal pusher");
    song.tempo(0, 116);
    song.timeSignature(0, 4, 4);
    setUpChannel(song, 0, kSteelDrums, 108, 64, 40);
    setUpChannel(song, 1, kElectricPiano, 82, 44, 40);
    setUpChannel(song, 2, kFingerBass, 104, 64, 10);
    setUpChannel(song, 3, kGlockenspiel, 64, 86, 50);
    setUpChannel(song, kDrums, 0, 80, 64, 30);
    setLevel(song, -0.6);

    const auto melody = parseLine(
        "F5e Bb5e D6q C6e Bb5e F5q | G5q. F5e D5h | Eb5e G5e Bb5e G5e C6q Bb5q | A5h. rq |"
        "F5e Bb5e D6q F6e D6e Bb5q | G5e A5e Bb5e G5e D6h | Eb6e D6e C6e Bb5e A5e G5e F5q | Bb5h. rq |"
        "G5q Bb5q Eb6q. D6e | C6q A5q F5h | F5e A5e D6e F6e E6q D6q | D6q. C6e Bb5h |"
        "Eb6e D6e Eb6e G6e F6q Eb6q | D6q C6q A5q F5q | Eb5e G5e C6e Eb6e D6q C6q | A5q C6q Eb6q rq |",
        0, bar);
    const auto chords =
        parseChords("Bb | Gm | Eb | F | Bb | Gm | Cm F | Bb | Eb | F | Dm | Gm | Eb | F | Cm | F7", bar);
    song.setLength(16 * bar);

    playMelody(song, Part{0, 90, 0.75}, melody);
    // The glockenspiel answers an octave up in the second half.
    std::vector<Note> second;
    for (const Note& n : melody)
        if (n.tick >= 8 * bar && n.tick % kQuarter == 0) second.push_back(n);
    playMelody(song, Part{3, 50, 0.4}, second, 12);
    playPattern(song, Part{1, 58, 0.5}, chords, ".x.x.x.x", kQuarter / 2, 55);
    playPattern(song, Part{2, 88, 0.8}, chords, "R-5-O-3-", kQuarter / 2, 34);
    playDrum(song, kKick, "x.......x.x.....", bar, 0, 16, 68);
    playDrum(song, kSnare, "....o.......o...", bar, 0, 15, 58);
    playDrum(song, kSnare, "....o.......o.oo", bar, 15, 16, 58);
    playDrum(song, kClosedHat, "o.go.go.o.go.go.", bar, 0, 16, 46);
    playDrum(song, kTambourine, "....o.......o...", bar, 8, 16, 44);
    playDrum(song, kCrash, "o...............", bar, 0, 1, 56);
    playDrum(song, kCrash, "o...............", bar, 8, 9, 56);
    return song.smf();
}

} // namespace

void makeMusic(Output& out) {
    out.write("image\\sounds\\Sound_01.mid", titleTune());
    out.write("image\\sounds\\Sound_02.mid", concentrationTune());
    out.write("image\\sounds\\Sound_03.mid", forkedRoadTune());
    out.write("image\\sounds\\Sound_04.mid", mazeTune());
    out.write("image\\sounds\\Sound_05.mid", trainTune());
    out.write("image\\sounds\\Sound_06.mid", pusherTune());
}

} // namespace assetgen
