// The speech service's answers: the recognition result and the token.
#include <cstdint>
#include <string>

#include "voice/VoiceRecognitionEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int error = 0;
    VoiceRecognitionEngine::parseResult(text, error);
    VoiceRecognitionEngine::parseToken(text);
    return 0;
}
