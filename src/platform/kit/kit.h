// The game kit: every operation the game asks of the platform.
//
// Handles are plain ints: non-negative for a loaded image, sound, music or
// model, -1 for "none". Every operation ignores an invalid handle. Results
// follow the kit's convention: 0 for success, -1 for failure.
// Nothing in this header names an SDL or OpenGL type.
#pragma once

namespace kit {

// ---- Window and frame -------------------------------------------------------
void chooseWindowMode(int windowed);            // 1 windowed (the only mode the game uses)
void setWindowCaption(const char* utf8Caption); // caption of the main window; also keys the one-copy lock
void setLogFile(int on);                        // the kit keeps no log; accepted for completeness
void setWindowIcon(int resourceId);             // icon of the main window (101: the game's icon)
int startKit();                                 // opens window, screen, sound, input, clock, random; -1 on failure
void shutdownKit();                             // releases everything the kit holds
int processMessages();                          // 0 to go on, -1 when the window was closed; waits while inactive
int useBackBufferAsDrawTarget();                // draw into the back buffer and set the 3D projection; 0 ok
int clearScreen();                              // black, depth reset; 0 ok
int presentScreen();                            // shows the frame, waiting for the vertical retrace
void waitFrameEnd(int startMs, int periodMs);   // returns once the clock is periodMs past startMs (wraps at 2^31)

// ---- Input and time ---------------------------------------------------------
// Set-1 scan codes of the keys the game reads (extended keys at 0x80 and above).
enum ScanCode {
    KEY_ESC = 1,     // Esc
    KEY_ENTER = 28,  // Enter
    KEY_Z = 44,      // Z
    KEY_X = 45,      // X
    KEY_C = 46,      // C
    KEY_V = 47,      // V
    KEY_SPACE = 57,  // Space
    KEY_UP = 200,    // cursor Up
    KEY_LEFT = 203,  // cursor Left
    KEY_RIGHT = 205, // cursor Right
    KEY_DOWN = 208,  // cursor Down
};
void readAllKeys(unsigned char keys[256]); // byte k is 1 while the key with set-1 scan code k is down
int isKeyDown(int scanCode);               // 1 while the key is down, 0 otherwise
void readMousePosition(int* x, int* y);    // client-area pixels of the 640 x 480 screen
int readMouseButtons();                    // bit 0 left, bit 1 right, bit 2 middle; 1 while held
int readClockMs();                         // monotonic milliseconds, masked to 31 bits
int randomInt(int n);                      // a random integer from 0 to n inclusive

// ---- 2D drawing ---------------------------------------------------------------
enum BlendMode { BLEND_NONE = 0, BLEND_ALPHA = 1 };
int makeColor(int red, int green, int blue);                      // packed 0xRRGGBB
void drawBox(int x1, int y1, int x2, int y2, int color, int fill); // x2 and y2 exclusive; fill 0 draws the outline
void drawImage(int x, int y, int image, int transparent);         // top-left corner at (x, y); 1 keeps transparency
void setBlendMode(int mode, int value);                           // BLEND_ALPHA with 0..255, or BLEND_NONE
void drawText(int x, int y, int color, const char* format, ...)   // formatted UTF-8 text, 16 px Gothic
    __attribute__((format(printf, 4, 5)));

// ---- Loading --------------------------------------------------------------------
int setArchiveExtension(const char* extension); // assets are also looked up in archives "<folder>.<extension>"
int loadImage(const char* path); // PNG or JPEG; a handle or -1
// Cuts an image into count tiles of width x height, row by row; fills handles[0..count-1].
// On failure the slots keep what they held. 0 ok, -1 failure.
int loadImageTiles(const char* path, int count, int columns, int rows, int width, int height, int* handles);
int loadMusic(const char* path);                // standard MIDI; a handle or -1
int loadSound(const char* path, int buffers);   // WAV played on `buffers` voices in turn; a handle or -1
int loadModel(const char* path);                // Metasequoia MQO text model; a handle or -1
int duplicateModel(int model);                  // a copy sharing the model's data; a handle or -1

// ---- Playing --------------------------------------------------------------------
int playMusic(int music);  // stops the piece started before, then loops this one without end
int stopMusic(int music);  // stops the music
int playSound(int sound);  // plays from its start on the sound's next buffer in turn

// ---- 3D ---------------------------------------------------------------------------
int drawModel(int model);                                // the whole model, lit, depth tested
int drawModelFrame(int model, int frame);                // one object of the model, by index from 0
int setModelPosition(int model, float x, float y, float z);
int setModelScale(int model, float x, float y, float z);
int setModelRotation(int model, float x, float y, float z); // radians about x, then y, then z
int setCamera(float x, float y, float z, float vertical, float horizontal, float twist); // radians
int setLightDirection(float x, float y, float z);        // the one directional light (normalised by the kit)

} // namespace kit
