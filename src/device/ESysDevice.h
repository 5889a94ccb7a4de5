// ESysDevice: the ESys functions of the device services (information, UI helpers, notifications,
// game centre, SDK, downloads), for the layer that assembles the script modules.
//
// Use (once, before the interpreter boots; later calls do nothing):
//   AddDeviceSysMethods();   // also installs the services' engine and socket hooks
#pragma once

void AddDeviceSysMethods();
