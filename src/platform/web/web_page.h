// The web program's side of the page (web/page.js): telling it how the run
// goes, and handing the next turn back to the browser. The entry point's
// only door to the browser.
#pragma once

#include <functional>
#include <string>

namespace kit::web {

// Calls `turn` after `delayMs` milliseconds (0: as soon as the browser has
// had its turn): a setTimeout, never a wait.
void later(double delayMs, std::function<void()> turn);

// Calls `turn` once the browser has taken the frame drawn last for display
// (its next animation frame has begun), the GPU has carried out its drawing
// (a fence in the WebGL context) and `deadlineMs` (on webNowMs's clock) has
// come: the frame loop is never more than one frame ahead of
// what the page shows, and slows down with the display when it cannot keep
// up. Nothing comes while the page is hidden (the browser gives a hidden
// page no animation frames).
void afterShown(double deadlineMs, std::function<void()> turn);

void tellPageRunning();                        // the game runs: the page shows how to play
void tellPageEnded(int status);                // the run has ended (0: as it should)
void tellPageFailed(const std::string& why);   // the game cannot run in this page
void tellPageHeld(long long frame);            // a scripted run holds at this frame until resumed
void tellPageScene(int scene);                 // the scene now running (0 the title, 1 to 5 the games)
void tellPageDigest(const std::string& text);  // a scripted run's trace digest
void storeSaveFolder();                        // the save folder goes to the browser's store (IndexedDB)
void tellPageSaveFailed();                     // the save file could not be written: the player is told

} // namespace kit::web
