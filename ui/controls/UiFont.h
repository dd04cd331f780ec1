#pragma once

#include <windows.h>

#include <string>

// The face of every text of the program. "Microsoft YaHei UI" came with Windows 8; Windows 7 has
// "Microsoft YaHei" only, and a missing face would leave the choice to the font mapper, which
// mostly takes SimSun. Failing both, the face the system uses for its own message boxes.
std::wstring ChooseUiFace();

// The face ChooseUiFace gave the first time it was asked: one check per run.
const wchar_t* UiFace();

// Whether the system has a font of that face; replaced by tests to play other systems.
using FaceInstalledQuery = bool (*)(const wchar_t* face);
extern FaceInstalledQuery g_faceInstalled;

// The interface face at a character height of pixelHeight device pixels (passed negated, so the
// height excludes internal leading).
inline HFONT CreateUiFont(int pixelHeight, int weight)
{
    return ::CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, UiFace());
}
