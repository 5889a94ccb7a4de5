// The host's Java classes by their JNI names (package com.game).
#pragma once

#define HOST_CLASS_HELPER "com/game/HostHelper"
#define HOST_CLASS_ACTIVITY "com/game/GameActivity"  // always found by this full name
#define HOST_CLASS_RENDERER "com/game/HostRenderer"
#define HOST_CLASS_SURFACE_VIEW "com/game/HostSurfaceView"
#define HOST_CLASS_BITMAP "com/game/HostBitmap"
#define HOST_CLASS_SHARE_WRAPPER "com/game/ShareWrapper"
