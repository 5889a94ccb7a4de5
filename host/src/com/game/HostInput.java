package com.game;

/**
 * Input events the host feeds the game at scheduled frames (--at N:EVENT): the finger in window
 * pixels and the keyboard of the edit box. Run on the GL thread between frames, as a phone's
 * input reaches the game.
 */
final class HostInput {
    private HostInput() {}

    /** Refuses an event the host does not know (on the command line, before the game starts). */
    static void check(String event) {
        String kind = kind(event);
        switch (kind) {
            case "tap": case "down": case "move": case "up": point(event); return;
            case "type": case "backspace": case "return": return;
            default: throw new IllegalArgumentException("unknown input event " + event);
        }
    }

    static void run(String event) {
        String kind = kind(event);
        switch (kind) {
            case "tap": {
                float[] p = point(event);
                HostRenderer.nativeTouchesBegin(0, p[0], p[1]);
                HostRenderer.nativeTouchesEnd(0, p[0], p[1]);
                break;
            }
            case "down": { float[] p = point(event); HostRenderer.nativeTouchesBegin(0, p[0], p[1]); break; }
            case "move": { float[] p = point(event); HostRenderer.nativeTouchesMove(0, p[0], p[1]); break; }
            case "up": { float[] p = point(event); HostRenderer.nativeTouchesEnd(0, p[0], p[1]); break; }
            case "type": EditBox.get().type(event.substring(event.indexOf('=') + 1)); break;
            case "backspace": EditBox.get().backspace(); break;
            case "return": EditBox.get().pressReturn(); break;
            default: break;
        }
    }

    private static String kind(String event) {
        int eq = event.indexOf('=');
        return eq < 0 ? event : event.substring(0, eq);
    }

    private static float[] point(String event) {
        int eq = event.indexOf('=');
        String[] xy = eq < 0 ? new String[0] : event.substring(eq + 1).split(",");
        if (xy.length != 2) {
            throw new IllegalArgumentException(event + ": wants X,Y");
        }
        try {
            return new float[] {Float.parseFloat(xy[0].trim()), Float.parseFloat(xy[1].trim())};
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(event + ": wants X,Y");
        }
    }
}
