// The Java side of the DES interoperability test: for each (key, plain) pair of hexadecimal
// arguments, prints javax.crypto's DES/ECB/PKCS5Padding cipher text as upper-case hex.
import javax.crypto.Cipher;
import javax.crypto.SecretKey;

public class DesPeer {
    static byte[] unhex(String s) {
        byte[] b = new byte[s.length() / 2];
        for (int i = 0; i < b.length; i++) b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        return b;
    }

    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i + 1 < args.length; i += 2) {
            Cipher c = Cipher.getInstance("DES/ECB/PKCS5Padding");
            c.init(Cipher.ENCRYPT_MODE, desKey(unhex(args[i])));
            for (byte x : c.doFinal(unhex(args[i + 1]))) out.append(String.format("%02X", x & 0xFF));
            out.append('\n');
        }
        System.out.print(out);
    }

    // The eight raw key bytes as a DES key for the provider (it reads the algorithm and the bytes).
    static SecretKey desKey(byte[] raw) {
        final byte[] bytes = raw.clone();
        return new SecretKey() {
            private static final long serialVersionUID = 1L;
            @Override public String getAlgorithm() { return "DES"; }
            @Override public String getFormat() { return "RAW"; }
            @Override public byte[] getEncoded() { return bytes.clone(); }
        };
    }
}
