// HostTextNatives: DES of a host text and character counting, for the Java host.
#include "platform/HostTextNatives.h"

#include "hostcalls/HostCalls.h"
#include "platform/JniHelper.h"
#include "util/DesCrypt.h"

using engine::JniHelper;

// Serves the Java host with text helpers: encrypting a string, counting the characters of a UTF-8
// text and passing on a measured text size. Each native turns its Java arguments into C++ values,
// calls one function and hands any result back, keeping nothing between calls itself. Registration
// code gets the natives through two tables, one for each host class.
int Utf8CharacterCount(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    int count = 0;
    // The bytes 61 C3 A9 show the steps: 61 counts as one character and moves i to 1, C3 takes two
    // bytes and moves i to 3, so the result is 2.
    while (i < n) {
        unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : c >= 0xF0 ? 4 : 0;
        if (len == 0 || i + len > n) break;  // a stray continuation byte as lead, or cut short
        // The length check above keeps s[i + k] inside the text.
        for (size_t k = 1; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return count;
        i += len;
        ++count;
    }
    return count;
}

namespace {

jstring JNICALL nativeStrDesEncrypt(JNIEnv* env, jclass, jstring text, jstring key) {
    std::string t, k, hex;
    // A text or key that cannot be converted skips the encryption, and Java then receives an empty
    // string.
    if (JniHelper::jstringToString(env, text, t) && JniHelper::jstringToString(env, key, k))
        DesEncrypt(t, hex, k, "");  // on failure hex stays empty
    return JniHelper::newStringUTF(env, hex);
}

jint JNICALL nativeGetUtf8StringLength(JNIEnv* env, jclass, jstring text) {
    std::string t;
    if (!JniHelper::jstringToString(env, text, t)) return 0;
    return Utf8CharacterCount(t);
}

void JNICALL nativeReturnTextSizeBitmapDC(JNIEnv*, jclass, jint width, jint height) {
    HostCalls_StoreTextSize(width, height);
}

const JNINativeMethod kBitmapMethods[] = {
    {const_cast<char*>("nativeReturnTextSizeBitmapDC"), const_cast<char*>("(II)V"),
     reinterpret_cast<void*>(nativeReturnTextSizeBitmapDC)},
};

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("nativeStrDesEncrypt"),
     const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeStrDesEncrypt)},
    {const_cast<char*>("nativeGetUtf8StringLength"), const_cast<char*>("(Ljava/lang/String;)I"),
     reinterpret_cast<void*>(nativeGetUtf8StringLength)},
};

}  // namespace

const JNINativeMethod* HostTextNatives_Methods(int& count) {
    count = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);
    return kMethods;
}

const JNINativeMethod* HostTextNatives_BitmapMethods(int& count) {
    count = static_cast<int>(sizeof kBitmapMethods / sizeof kBitmapMethods[0]);
    return kBitmapMethods;
}
