/*
 * Plays scripted input into the headless kit, frame by frame. The first hook counts the frame and
 * applies the commands stored under its number; the second takes the shot. processMessages answers
 * -1 once the frame limit or a scripted close is reached.
 */
#include "scripted_run.h"

#include "run_recording.h"

ScriptedBackend::ScriptedBackend(kit::Backend* renderer, ScriptedRunOptions options, ReplayScript script)
    : HeadlessBackend(renderer, options.clock), options_(std::move(options)),
      script_(std::move(script)) {}

int ScriptedBackend::processMessages() {
    if (closeAfterFrame_ >= 0 && frame_ >= closeAfterFrame_) return -1;
    // frame_ counts frames begun: with frames = 3 the answer is -1 once the third has begun, with
    // 0 before the first.
    if (options_.frames >= 0 && frame_ >= options_.frames) return -1;
    return HeadlessBackend::processMessages();
}

FrameHooks ScriptedBackend::hooks(const GameState& game) {
    return {[this, &game] { beginFrame(game); }, [this] { takeShot(); }};
}

void ScriptedBackend::beginFrame(const GameState& game) {
    ++frame_;
    markTraceFrame(game, frame_);
    // The last frame's taps and click are released before the new commands, so a key tapped in
    // both frames ends up pressed in this one.
    for (int code : tapped_) setKey(code, false);
    tapped_.clear();
    if (clickHeld_) setMouseButtons(0), clickHeld_ = false;
    applyCommands();
}

void ScriptedBackend::takeShot() {
    if (shotThisFrame_ && options_.shot) options_.shot(frame_);
    shotThisFrame_ = false;
}

void ScriptedBackend::applyCommands() {
    auto found = script_.byFrame.find(static_cast<int>(frame_));
    if (found == script_.byFrame.end()) return;
    for (const ScriptCommand& c : found->second) {
        switch (c.kind) {
        case ScriptCommand::Down: setKey(c.a, true); break;
        case ScriptCommand::Up: setKey(c.a, false); break;
        case ScriptCommand::Tap: setKey(c.a, true), tapped_.insert(c.a); break;
        case ScriptCommand::Mouse: setMouse(c.a, c.b); break;
        case ScriptCommand::Button: setMouseButtons(c.a); break;
        case ScriptCommand::Click: setMouseButtons(1), clickHeld_ = true; break;
        case ScriptCommand::Shot: shotThisFrame_ = true; break;
        case ScriptCommand::Close: closeAfterFrame_ = frame_; break;
        }
    }
}
