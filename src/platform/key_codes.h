// The key codes the program itself asks for. Codes follow the Windows virtual-key
// numbering the backends report: letters and digits are their upper-case characters.
#pragma once

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyPause = 19;
constexpr int kKeyEsc = 27;
constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int kKeyA = 'A', kKeyB = 'B', kKeyD = 'D', kKeyF = 'F', kKeyM = 'M', kKeyN = 'N';
constexpr int kKeyP = 'P', kKeyS = 'S', kKeyW = 'W';
constexpr int kKeyC = 'C', kKeyH = 'H', kKeyJ = 'J', kKeyO = 'O', kKeyR = 'R', kKeyV = 'V';
constexpr int kKeyPad1 = 97, kKeyPad2 = 98, kKeyPad3 = 99;
constexpr int kKeyPadPlus = 107, kKeyPadMinus = 109;
constexpr int kKeyF1 = 112, kKeyF2 = 113, kKeyF3 = 114, kKeyF12 = 123;
constexpr int kKeyF8 = 119, kKeyF9 = 120, kKeyF10 = 121;  // sound: mute, quieter, louder
