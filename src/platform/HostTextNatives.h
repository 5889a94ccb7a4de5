// HostTextNatives: the host's text helpers that live in the library (HostHelper natives
// nativeStrDesEncrypt and nativeGetUtf8StringLength; HostBitmap's nativeReturnTextSizeBitmapDC,
// which stores a measured size for the asking thread). They touch no program state: any thread.
#pragma once
#include <jni.h>

#include <cstddef>
#include <string>

// The natives of HostHelper defined here, for registration.
const JNINativeMethod* HostTextNatives_Methods(int& count);
// The natives of HostBitmap (nativeReturnTextSizeBitmapDC), for registration.
const JNINativeMethod* HostTextNatives_BitmapMethods(int& count);

// Characters of a UTF-8 text, cut by the lead byte (below 0x80 one byte, 110xxxxx two,
// 1110xxxx three, 0xF0 and above four, each continuation byte 10xxxxxx); counting stops at the
// first byte that breaks the rules, the characters before it count.
int Utf8CharacterCount(const std::string& text);
