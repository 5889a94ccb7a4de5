// The desktop host's own user-data store code (com.game.UserDataStore) on a store file, for
// tests/arch/files_across.py; names and values travel as hex of their UTF-8 bytes, so that no
// locale changes them on the way:
//     java -cp host.jar StoreAcross.java write FILE KEY1 KEY2 NAME VALUE [NAME VALUE ...]
//     java -cp host.jar StoreAcross.java read FILE KEY1 KEY2 NAME...   prints "NAME =VALUE" lines
//                                                                     ("NAME -" for none)
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

public class StoreAcross {
    public static void main(String[] a) throws Exception {
        // The store is the host's, not an API: its methods are reached as the host calls them.
        Class<?> store = Class.forName("com.game.UserDataStore");
        Method setKeys = store.getDeclaredMethod("setKeys", String.class, String.class);
        Method write = store.getDeclaredMethod("write", Path.class, String.class, String.class);
        Method read = store.getDeclaredMethod("read", Path.class, String.class);
        for (Method m : new Method[] {setKeys, write, read}) {
            m.setAccessible(true);
        }
        Path file = Path.of(a[1]);
        setKeys.invoke(null, a[2], a[3]);
        int status = 0;
        if (a[0].equals("write")) {
            for (int i = 4; i + 1 < a.length; i += 2) {
                if (!(Boolean) write.invoke(null, file, text(a[i]), text(a[i + 1]))) {
                    System.err.println("not stored: " + a[i]);
                    status = 1;
                }
            }
        } else {
            for (int i = 4; i < a.length; ++i) {
                String v = (String) read.invoke(null, file, text(a[i]));
                System.out.println(a[i] + (v == null ? " -" : " =" + hex(v)));
            }
        }
        System.exit(status);
    }

    private static String text(String hex) {
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; ++i) {
            b[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return new String(b, StandardCharsets.UTF_8);
    }

    private static String hex(String text) {
        StringBuilder sb = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
            sb.append(String.format("%02x", b & 0xFF));
        }
        return sb.toString();
    }
}
