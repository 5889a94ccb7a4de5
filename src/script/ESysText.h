// ESysText: the text, DES and user-data functions of the ESys module.
//
//   Utf8ToGbk(str) -> bytes           GbkToUtf8(bytes) -> str
//   Simpl2Trad(bytes) -> bytes        Trad2Simpl(bytes, option=8) -> (bytes, int)
//   AddTrad2SimplDict(list of int) -> 0/1
//   DesEncryptStr(text, key) -> hex str ("" on failure)
//   DesDecryptStr(hex, key)  -> str ("" on failure)
//   WriteUserData(key, value)         ReadUserData(key) -> str or None
//   StrURLEncode(str) -> str          StrURLDecode(str) -> str   (the Java host's; "" without one)
//
// GBK text is bytes on the script side; UTF-8 text is str. The functions forward to util/
// (GbkText, DesCrypt, UserData) and, for URL coding, to HostHelper through hostcalls/HostCalls.
#pragma once

namespace Python {

// Adds the table above to ESys; must run before the module is created. Later calls do nothing.
void AddSysTextMethods();

}  // namespace Python
