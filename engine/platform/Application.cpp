// Application: the engine's application object; the interface and its contracts: Application.h.
#include "platform/Application.h"

namespace engine {

Application::Application() { s_instance = this; }

Application::~Application() {
    if (s_instance == this) s_instance = nullptr;
}

int Application::run() { return applicationDidFinishLaunching() ? 0 : 1; }

}  // namespace engine
