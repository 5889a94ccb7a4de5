// Touch: one finger (here: the mouse) with its current, previous and start locations in GL
// coordinates (origin bottom-left), and Events that carry touches, keys, mouse and custom data.
#pragma once
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace engine {

// Carries input and custom events as plain data: a base with type, stop flag and current target,
// and a subclass per kind with its own fields. Each subclass constructor fixes the type, so code
// holding an Event pointer can test getType() before casting down. Pointers to nodes, touches and
// user data are stored without retaining them, so their owners must keep them alive while the
// event is in use.
class Node;

class Touch : public Ref {
public:
    Touch() = default;
    int getID() const { return m_id; }
    Vec2 getLocation() const { return m_point; }
    Vec2 getPreviousLocation() const { return m_prevPoint; }
    Vec2 getStartLocation() const { return m_startPoint; }
    // Zero after the first setTouchInfo call, which sets both points alike. Calls at (10, 10) and
    // then (13, 14) give (3, 4).
    Vec2 getDelta() const { return m_point - m_prevPoint; }
    Vec2 getLocationInView() const { return m_viewPoint; }
    // location in GL coordinates; view is the window location (origin top-left)
    void setTouchInfo(int id, const Vec2& location, const Vec2& viewLocation);

private:
    int m_id = 0;
    // Set by the first setTouchInfo call and not cleared again, so the start point stays fixed for
    // the life of the object.
    bool m_startPointCaptured = false;
    Vec2 m_point, m_prevPoint, m_startPoint, m_viewPoint;
};

class Event : public Ref {
public:
    enum class Type { TOUCH, KEYBOARD, MOUSE, ACCELERATION, CUSTOM };
    explicit Event(Type t) : m_type(t) {}
    Type getType() const { return m_type; }
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    Node* getCurrentTarget() const { return m_currentTarget; }
    void setCurrentTarget(Node* n) { m_currentTarget = n; }
    // The stop flag otherwise stays set, so an event object that is used again needs this call
    // first.
    void resetStopped() { m_stopped = false; }

private:
    Type m_type;
    bool m_stopped = false;
    Node* m_currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    EventTouch() : Event(Type::TOUCH) {}
    EventCode getEventCode() const { return m_code; }
    void setEventCode(EventCode c) { m_code = c; }
    const std::vector<Touch*>& getTouches() const { return m_touches; }
    // Copies the list of pointers, not the touches: later changes to the caller's vector do not
    // show here, but changes to a Touch do.
    void setTouches(const std::vector<Touch*>& t) { m_touches = t; }

private:
    EventCode m_code = EventCode::BEGAN;
    std::vector<Touch*> m_touches;
};

class EventKeyboard : public Event {
public:
    // Key codes follow the engine's own numbering; BACK is the phone's back key (Escape here).
    enum class KeyCode : int {
        KEY_NONE = 0,
        KEY_BACK = 6,
        KEY_MENU = 15,
        KEY_ENTER = 35,
        KEY_SPACE = 59,
        // Same value as KEY_BACK, so the two cannot be told apart, and a switch may name only one
        // of them.
        KEY_ESCAPE = 6
    };
    // Takes a plain int, so a code that KeyCode does not list is kept as it is.
    EventKeyboard(int keyCode, bool pressed) : Event(Type::KEYBOARD), m_keyCode(keyCode), m_pressed(pressed) {}
    // The engine's key table for the phone's key codes (Android KEYCODE_*); KEY_NONE for a key
    // the engine does not know.
    static int fromAndroidKeyCode(int androidKey) {
        switch (androidKey) {
            case 4:
                return static_cast<int>(KeyCode::KEY_BACK);  // KEYCODE_BACK
            case 82:
                return static_cast<int>(KeyCode::KEY_MENU);  // KEYCODE_MENU
            case 66:
                return static_cast<int>(KeyCode::KEY_ENTER);  // KEYCODE_ENTER
            case 62:
                return static_cast<int>(KeyCode::KEY_SPACE);  // KEYCODE_SPACE
            case 111:
                return static_cast<int>(KeyCode::KEY_ESCAPE);  // KEYCODE_ESCAPE
            default:
                return static_cast<int>(KeyCode::KEY_NONE);
        }
    }
    int getKeyCode() const { return m_keyCode; }
    bool isPressed() const { return m_pressed; }

private:
    int m_keyCode;
    bool m_pressed;
};

class EventMouse : public Event {
public:
    enum class MouseEventType { NONE, DOWN, UP, MOVE, SCROLL };
    explicit EventMouse(MouseEventType t) : Event(Type::MOUSE), m_mouseType(t) {}
    MouseEventType getMouseEventType() const { return m_mouseType; }
    // The setters do not look at the event type; whatever is not set keeps its default, so a MOVE
    // event normally reports a scroll of 0, 0.
    void setCursorPosition(float x, float y) {
        m_x = x;
        m_y = y;
    }
    float getCursorX() const { return m_x; }
    float getCursorY() const { return m_y; }
    void setMouseButton(int b) { m_button = b; }
    int getMouseButton() const { return m_button; }
    void setScrollData(float x, float y) {
        m_scrollX = x;
        m_scrollY = y;
    }
    float getScrollX() const { return m_scrollX; }
    float getScrollY() const { return m_scrollY; }

private:
    MouseEventType m_mouseType;
    float m_x = 0, m_y = 0, m_scrollX = 0, m_scrollY = 0;
    // -1 stands for no button set, which leaves 0 free as a button number.
    int m_button = -1;
};

class EventAcceleration : public Event {
public:
    // In x(x) the outer name is the member and the inner one the parameter.
    EventAcceleration(double x, double y, double z, double timestamp)
        : Event(Type::ACCELERATION), x(x), y(y), z(z), timestamp(timestamp) {}
    double x, y, z, timestamp;
};

class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& name) : Event(Type::CUSTOM), m_name(name) {}
    const std::string& getEventName() const { return m_name; }
    // The event does not free the data, and void* carries no type, so sender and receiver must
    // agree on what it points to, for instance by event name.
    void setUserData(void* d) { m_userData = d; }
    void* getUserData() const { return m_userData; }

private:
    std::string m_name;
    void* m_userData = nullptr;
};

}  // namespace engine
