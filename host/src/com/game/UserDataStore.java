package com.game;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.GeneralSecurityException;
import java.util.Properties;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;

/**
 * The protected user-data store: name -> value pairs kept in one file in the home directory,
 * both sides DES-encrypted (ECB, PKCS#5/7 padding) and written as upper-case hexadecimal text,
 * the same cipher text the library's DES helpers produce. Names are encrypted with the second
 * key, values with the first; the library hands both keys over before every access, and data
 * written with other keys does not read back. The file is replaced whole (written beside it and
 * renamed), so a crash leaves the old store or the new one.
 */
final class UserDataStore {
    static final String FILE_NAME = "UserData.store";

    private static String sKey1 = "";
    private static String sKey2 = "";

    private UserDataStore() {}

    static synchronized void setKeys(String key1, String key2) {
        sKey1 = key1 == null ? "" : key1;
        sKey2 = key2 == null ? "" : key2;
    }

    static synchronized boolean write(Path file, String name, String value) {
        if (name == null || value == null) {
            return false;
        }
        String k = encryptHex(name, sKey2);
        String v = encryptHex(value, sKey1);
        if (k == null || v == null) {
            return false;
        }
        try {
            Properties p = load(file);
            p.setProperty(k, v);
            Files.createDirectories(file.toAbsolutePath().getParent());
            Path tmp = file.resolveSibling(file.getFileName() + ".part");
            try (OutputStream out = Files.newOutputStream(tmp)) {
                p.store(out, null);
            }
            Files.move(tmp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return true;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    /** The value, or null when there is none (or it does not decrypt with the current keys). */
    static synchronized String read(Path file, String name) {
        if (name == null) {
            return null;
        }
        String k = encryptHex(name, sKey2);
        if (k == null) {
            return null;
        }
        try {
            String v = load(file).getProperty(k);
            return v == null ? null : decryptHex(v, sKey1);
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    private static Properties load(Path file) throws IOException {
        Properties p = new Properties();
        if (Files.isRegularFile(file)) {
            try (InputStream in = Files.newInputStream(file)) {
                p.load(in);
            }
        }
        return p;
    }

    // [SECTION] DES on hexadecimal text

    private static Cipher cipher(int mode, String key) throws GeneralSecurityException {
        byte[] k = key.getBytes(StandardCharsets.UTF_8);
        if (k.length != 8) {
            throw new GeneralSecurityException("a DES key is 8 bytes, not " + k.length);
        }
        Cipher c = Cipher.getInstance("DES/ECB/PKCS5Padding");
        c.init(mode, desKey(k));
        return c;
    }

    /** The upper-case hex of the DES cipher text of the text's UTF-8 bytes; null when it cannot. */
    static String encryptHex(String text, String key) {
        try {
            byte[] out = cipher(Cipher.ENCRYPT_MODE, key).doFinal(text.getBytes(StandardCharsets.UTF_8));
            StringBuilder sb = new StringBuilder(out.length * 2);
            for (byte b : out) {
                sb.append(Character.toUpperCase(Character.forDigit((b >> 4) & 0xF, 16)));
                sb.append(Character.toUpperCase(Character.forDigit(b & 0xF, 16)));
            }
            return sb.toString();
        } catch (GeneralSecurityException e) {
            return null;
        }
    }

    /** The text of hex cipher text (either case); null when it is not hex or does not decrypt. */
    static String decryptHex(String hex, String key) {
        if (hex.isEmpty() || hex.length() % 2 != 0) {
            return null;
        }
        byte[] in = new byte[hex.length() / 2];
        for (int i = 0; i < in.length; ++i) {
            int hi = Character.digit(hex.charAt(2 * i), 16);
            int lo = Character.digit(hex.charAt(2 * i + 1), 16);
            if (hi < 0 || lo < 0) {
                return null;
            }
            in[i] = (byte) ((hi << 4) | lo);
        }
        try {
            return new String(cipher(Cipher.DECRYPT_MODE, key).doFinal(in), StandardCharsets.UTF_8);
        } catch (GeneralSecurityException e) {
            return null;
        }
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
