// BindNodes: what the display-node bindings offer outside the EObject type list.
#pragma once

// ESys.PreloadSpriteAnimConfigAsync ("sOi": file, callback, integer passed back) and
// ESys.ClearAllSpriteAnimConfig (empties the animation-configuration cache). Call before boot.
void AddSpriteAnimSysMethods();
