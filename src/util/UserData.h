// UserData: the native side of the protected user-data store. The Java host stores and encrypts
// the data (DES, with two keys this side hands over before every access); nothing of the store
// lives in the library.
//
//   WriteUserData("name", "value");          // host: writeUserData("value", "name")
//   std::string v = ReadUserData("name");    // "" when the host has nothing
//
// The script module's WriteUserData(key, value) passes its two texts through in that order, and
// the host's writeUserData receives them swapped: (value, key).
//
// The two keys are a deployment setting, never logged. Their defaults are the keys existing
// installations were written with ("KjuoWbeN", "PtgRyaHc"); data stored by the host can only be
// read back with the keys it was written with. Overrides, in order of precedence:
//   SetUserDataKeys(first, second)                          from the host or the application
//   LIBGAME_USERDATA_KEY1 / LIBGAME_USERDATA_KEY2           environment, read at the first use
// An override that is not exactly 8 bytes is ignored (the host's DES needs 8-byte keys).
//
// Host calls (static methods of com.game.HostHelper, through hostcalls/HostCalls):
//   setMyUserDataKeyConfig(String, String) void, writeUserData(String, String) boolean,
//   readUserData(String) String. Without a Java host, writes answer false and reads "".
// Calls run on the calling thread; the key setting is guarded and may be changed from any thread.
#pragma once
#include <string>

struct UserDataKeys {
    std::string first;
    std::string second;
};

UserDataKeys GetUserDataKeys();
// False (nothing changed) unless both keys are exactly 8 bytes.
bool SetUserDataKeys(const std::string& first, const std::string& second);

// Hands the keys to the host, then calls its writeUserData(second, first) (swapped) and answers
// its result.
bool WriteUserData(const std::string& first, const std::string& second);
// Hands the keys to the host, then answers its readUserData(name); "" when it returns nothing.
std::string ReadUserData(const std::string& name);

// The host's side, replaceable for tests and for hosts that are not Java.
class UserDataHost {
public:
    virtual ~UserDataHost() = default;
    virtual void setKeyConfig(const std::string& first, const std::string& second) = 0;
    // The host's writeUserData arguments, in the host's order.
    virtual bool write(const std::string& hostFirst, const std::string& hostSecond) = 0;
    virtual std::string read(const std::string& name) = 0;
};
// Null restores the Java host. The caller keeps ownership.
void SetUserDataHost(UserDataHost* host);
