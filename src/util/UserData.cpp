// UserData: see UserData.h.
#include "util/UserData.h"

#include <cstdlib>
#include <mutex>

#include "hostcalls/HostCalls.h"

namespace {

// Passes user data between the program and a replaceable host, handing over the two keys before
// each read or write. WriteUserData and ReadUserData both get the keys and the host from
// hostAndKeys, then call the host. Keys and host pointer live in one shared KeyState guarded by
// its mutex, and the environment is consulted at the first use of the keys unless they were set
// explicitly before.
class JavaUserDataHost : public UserDataHost {
public:
    void setKeyConfig(const std::string& first, const std::string& second) override {
        setMyUserDataKeyConfigJNI(first, second);
    }
    bool write(const std::string& hostFirst, const std::string& hostSecond) override {
        return writeUserDataJNI(hostFirst, hostSecond);
    }
    std::string read(const std::string& name) override { return readUserDataJNI(name); }
};

struct KeyState {
    std::mutex mutex;
    UserDataKeys keys{"KjuoWbeN", "PtgRyaHc"};
    bool envRead = false;
    UserDataHost* host = nullptr;
};

KeyState& state() {
    static KeyState s;
    return s;
}

// Caller holds the mutex.
void readEnvironmentOnce(KeyState& s) {
    if (s.envRead) return;
    // Set before the values are checked, so a rejected value is not looked up again.
    s.envRead = true;
    const char* k1 = std::getenv("LIBGAME_USERDATA_KEY1");
    const char* k2 = std::getenv("LIBGAME_USERDATA_KEY2");
    // Each variable is judged alone: if one is 7 bytes long, its default stays while the other may
    // still be replaced.
    if (k1 && std::string(k1).size() == 8) s.keys.first = k1;
    if (k2 && std::string(k2).size() == 8) s.keys.second = k2;
}

UserDataHost& hostAndKeys(UserDataKeys& keys) {
    static JavaUserDataHost javaHost;
    KeyState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironmentOnce(s);
    // The keys are copied under the lock, but the host is called after it is released, so a
    // replaced host must outlive calls already running.
    keys = s.keys;
    return s.host ? *s.host : javaHost;
}

}  // namespace

UserDataKeys GetUserDataKeys() {
    KeyState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    readEnvironmentOnce(s);
    return s.keys;
}

bool SetUserDataKeys(const std::string& first, const std::string& second) {
    if (first.size() != 8 || second.size() != 8) return false;
    KeyState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.envRead = true;  // an explicit setting wins over the environment
    s.keys = UserDataKeys{first, second};
    return true;
}

void SetUserDataHost(UserDataHost* host) {
    KeyState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.host = host;
}

bool WriteUserData(const std::string& first, const std::string& second) {
    UserDataKeys keys;
    UserDataHost& host = hostAndKeys(keys);
    host.setKeyConfig(keys.first, keys.second);
    return host.write(second, first);
}

std::string ReadUserData(const std::string& name) {
    UserDataKeys keys;
    UserDataHost& host = hostAndKeys(keys);
    host.setKeyConfig(keys.first, keys.second);
    return host.read(name);
}
