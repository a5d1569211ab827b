/*
 * Turns the text of a replay script into commands grouped by frame number. Each line is cut at
 * '#', split into words and checked by its verb, and the first fault ends the parse with a
 * message. Lines may name frames in any order, since the map sorts them; commands for the same
 * frame keep the order of the text.
 */
#include "replay_script.h"

#include "kit.h"

#include <cctype>
#include <charconv>
#include <sstream>
#include <utility>

namespace {

// The names must be in lower case here, because scanCodeOf() lowers only the name it is given.
const std::pair<const char*, int> kKeyNames[] = {
    {"esc", kit::KEY_ESC},     {"enter", kit::KEY_ENTER}, {"z", kit::KEY_Z},       {"x", kit::KEY_X},
    {"c", kit::KEY_C},         {"v", kit::KEY_V},         {"space", kit::KEY_SPACE}, {"up", kit::KEY_UP},
    {"left", kit::KEY_LEFT},   {"right", kit::KEY_RIGHT}, {"down", kit::KEY_DOWN},
};

// The whole word as a decimal int, a sign allowed (as std::stoi reads it;
// without its exceptions, which the web build does not have).
bool parseInt(const std::string& word, int& value) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // from_chars reads a minus but not a plus, so one plus is stepped over: "+5" gives 5. Before a
    // second sign it stays, so "+-5" fails, as does a lone "+".
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    int read = 0;
    auto [end, ec] = std::from_chars(first, last, read, 10);
    // A word read only in part, such as "5x", or out of range fails, and value is left as it was.
    if (ec != std::errc() || end != last || first == last) return false;
    value = read;
    return true;
}

} // namespace

int scanCodeOf(const std::string& name) {
    int code;
    // Numbers go first, so "256" gives -1 without a look at the names.
    if (parseInt(name, code)) return code >= 0 && code < 256 ? code : -1;
    std::string lower;
    // tolower() is undefined for a negative char, hence the step through unsigned char.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto [key, value] : kKeyNames)
        if (lower == key) return value;
    return -1;
}

bool parseReplayScript(const std::string& text, ReplayScript& script, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        // "5 tap z # jump" leaves three words. A line with only a comment is skipped below but
        // still counted, so messages name the right line.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        // Returns false so that a check can report and leave in one statement. Commands stored
        // before the fault stay in script.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        int frame;
        if (w.size() < 2 || !parseInt(w[0], frame) || frame < 1) return fail("expected FRAME COMMAND");
        // Makes the frame's entry if it is new, even when the rest of the line turns out to be
        // faulty.
        auto& commands = script.byFrame[frame];
        const std::string& verb = w[1];
        if (verb == "down" || verb == "up" || verb == "tap") {
            if (w.size() < 3) return fail(verb + " needs at least one key");
            ScriptCommand::Kind kind = verb == "down" ? ScriptCommand::Down
                                       : verb == "up" ? ScriptCommand::Up
                                                      : ScriptCommand::Tap;
            for (std::size_t i = 2; i < w.size(); ++i) {
                int code = scanCodeOf(w[i]);
                if (code < 0) return fail("unknown key " + w[i]);
                // One command for each key: "5 down z x" stores two Down commands in frame 5.
                commands.push_back({kind, code, 0});
            }
        } else if (verb == "mouse") {
            int x, y;
            if (w.size() != 4 || !parseInt(w[2], x) || !parseInt(w[3], y)) return fail("mouse needs X Y");
            commands.push_back({ScriptCommand::Mouse, x, y});
        } else if (verb == "button") {
            int state;
            if (w.size() != 3 || !parseInt(w[2], state) || (state != 0 && state != 1))
                return fail("button needs 0 or 1");
            commands.push_back({ScriptCommand::Button, state, 0});
        } else if (verb == "click" || verb == "shot" || verb == "close") {
            if (w.size() != 2) return fail(verb + " takes no arguments");
            commands.push_back({verb == "click"  ? ScriptCommand::Click
                                : verb == "shot" ? ScriptCommand::Shot
                                                 : ScriptCommand::Close});
        } else {
            return fail("unknown command " + verb);
        }
    }
    return true;
}
